#include "pfd/navigation_source.h"

CdiState gCdi;
