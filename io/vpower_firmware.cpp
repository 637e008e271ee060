#include "io/vpower.h"

// Not built yet: the boot-loader conversation.
void VPower::flashFirmware() {}
std::uint32_t VPower::readExact(std::uint8_t*, std::uint32_t) { return 0; }
bool VPower::sendBootRequest() { return writeFrameLocked(0x10, 0x02, nullptr, 0, 0xFE); }
