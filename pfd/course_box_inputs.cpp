/*
 * Defines the external course source flag, starting at 0 (none).
 */
#include "pfd/course_box_inputs.h"

std::atomic<int> gExternalCourseSource{0};
