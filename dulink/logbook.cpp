#include "dulink/logbook.h"

Logbook* gLogbook = nullptr;
