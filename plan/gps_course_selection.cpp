/*
 * Defines the manual GPS course selection flag that the header declares, starting at 0.
 */
#include "plan/gps_course_selection.h"

std::atomic<int> gGpsCourseManuallySelected{0};
