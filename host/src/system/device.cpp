/*
 * Records a deactivate line with the handle in hex and always reports success.
 */
#include "host/record.h"
#include "host/system.h"

#include <cstdio>

namespace host {

bool deactivateDevice(std::uint32_t handle)
{
    char text[48];
    std::snprintf(text, sizeof text, "deactivate 0x%08X", static_cast<unsigned>(handle));
    record("device", text);
    return true;
}

}  // namespace host
