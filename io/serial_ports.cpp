#include "io/serial_ports.h"

std::atomic<int> gSerialRebindRequest{0};

void createSerialPorts() {}
void destroySerialPorts() {}
void initSerialBindings() {}
void bindSerialDrivers() { gSerialRebindRequest.store(0, std::memory_order_relaxed); }
void detachAllActiveCodes() {}
