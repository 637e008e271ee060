#include "settings/pfd_settings.h"

std::atomic<int> gTrackHeadingDisplaySize{0};
