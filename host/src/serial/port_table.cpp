/*
 * Keeps process-wide state for the three ports behind one mutex: an open flag per port, a virtual
 * line per port with its far-end endpoint, and the name-to-factory map of simulated devices. Lines
 * and far ends are made on first use and never dropped. A test can therefore take a port's far end
 * before or after the port opens, and successive opens of a "virtual" port share the same queues.
 */
#include "port_table.h"

#include <map>
#include <mutex>

namespace host::detail {
namespace {

std::mutex gMutex;
bool gOpen[kSerialPorts] = {};
std::shared_ptr<VirtualLine> gLines[kSerialPorts];
std::shared_ptr<SerialEndpoint> gFarEnds[kSerialPorts];
std::map<std::string, SimulatedDeviceFactory>& factories()
{
    // Built on first use and only touched with gMutex held.
    static std::map<std::string, SimulatedDeviceFactory> table;
    return table;
}

}  // namespace

// index must be 0..kSerialPorts-1, as portIndex yields; it is not checked here.
bool claimPort(int index)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gOpen[index]) return false;
    gOpen[index] = true;
    return true;
}

void releasePort(int index)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gOpen[index] = false;
}

std::shared_ptr<VirtualLine> virtualLine(int index)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gLines[index]) gLines[index] = std::make_shared<VirtualLine>();
    return gLines[index];
}

SimulatedDeviceFactory simulatedDeviceFactory(const std::string& name)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const auto it = factories().find(name);
    return it == factories().end() ? SimulatedDeviceFactory() : it->second;
}

int portIndex(std::wstring_view name)
{
    // e.g. L"com2:" loses its colon, its first three letters match COM once upper-cased, and '2'
    // maps to index 1.
    if (name.size() == 5 && name[4] == L':') name.remove_suffix(1);
    if (name.size() != 4) return -1;
    auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
    if (upper(name[0]) != L'C' || upper(name[1]) != L'O' || upper(name[2]) != L'M') return -1;
    if (name[3] < L'1' || name[3] > L'3') return -1;
    return static_cast<int>(name[3] - L'1');
}

}  // namespace host::detail

namespace host {

std::shared_ptr<SerialEndpoint> serialFarEnd(std::wstring_view name)
{
    const int index = detail::portIndex(name);
    if (index < 0) return nullptr;
    // Taken before the lock because virtualLine locks the same non-recursive mutex itself.
    auto line = detail::virtualLine(index);
    std::lock_guard<std::mutex> lock(detail::gMutex);
    if (!detail::gFarEnds[index]) detail::gFarEnds[index] = std::make_shared<SerialEndpoint>(std::move(line));
    return detail::gFarEnds[index];
}

void registerSimulatedDevice(const std::string& name, SimulatedDeviceFactory factory)
{
    std::lock_guard<std::mutex> lock(detail::gMutex);
    // An empty factory removes the name instead of being stored.
    if (factory) detail::factories()[name] = std::move(factory);
    else detail::factories().erase(name);
}

bool simulatedDeviceRegistered(const std::string& name)
{
    std::lock_guard<std::mutex> lock(detail::gMutex);
    return detail::factories().count(name) != 0;
}

}  // namespace host
