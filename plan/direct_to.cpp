#include "plan/direct_to.h"

void directToRecord(NavRecord*) {}
