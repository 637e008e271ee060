#include "settings/setup_predicates.h"

#include "settings/port_settings.h"

int hideWithoutArincModule() { return gArincModulePort.load(std::memory_order_relaxed) == 0 ? 1 : 0; }

int alwaysHidden() { return 1; }
