#pragma once
// Which ports are open in this process, the virtual lines of the ports, and the registry of
// simulated devices.

#include "host/serial.h"
#include "virtual_line.h"

#include <memory>
#include <string>

namespace host::detail {

inline constexpr int kSerialPorts = 3;

// Marks a port open; false when it already is.
bool claimPort(int index);
void releasePort(int index);

// The persistent line of a "virtual" port.
std::shared_ptr<VirtualLine> virtualLine(int index);

// The factory registered under name, or an empty one.
SimulatedDeviceFactory simulatedDeviceFactory(const std::string& name);

// "COM1:".."COM3:" (case ignored, colon optional) to 0..2; -1 for another name.
int portIndex(std::wstring_view name);

}  // namespace host::detail
