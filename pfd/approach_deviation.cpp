#include "pfd/approach_deviation.h"

int gCdiShownLateral = 0;
int gCdiShownVertical = 0;
