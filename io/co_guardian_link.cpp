#include "io/co_guardian_link.h"

CoGuardianLink* gCoGuardianLink = nullptr;
