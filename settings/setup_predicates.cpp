#include "settings/setup_predicates.h"

#include "host/memory_order.h"
#include "host/time.h"
#include "io/co_guardian_link.h"
#include "io/vpower.h"
#include "sensors/ahrs_data.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_output_settings.h"
#include "settings/pfd_settings.h"
#include "settings/port_settings.h"
#include "traffic_wx/wx500.h"

namespace {
// How long the AOA data counts as live after it was received.
constexpr std::uint32_t kLiveAoaMs = 2000;
}  // namespace

const wchar_t* const AuxFunctionNames[kAuxFunctionCount] = {
    L"None", L"MAP", L"Fuel Pressure", L"Amp", L"Aux", L"Volt Bus 2", L"Left Fuel", L"Right Fuel",
    L"Center Fuel", L"Gear Box Temp", L"Amp2", L"TIT 1", L"TIT 2", L"Hyd Pressure 1", L"Hyd Pressure 2",
    L"Water Pressure", L"Air Pressure", L"Torque", L"Flaps", L"Aileron Trim", L"Elevator Trim", L"Rudder Trim",
};

const wchar_t* auxFunctionName(int function)
{
    return function >= 0 && function < kAuxFunctionCount ? AuxFunctionNames[function] : nullptr;
}

int hideWithoutArincModule() { return gArincModulePort.load(kRelaxed) == 0 ? 1 : 0; }

int alwaysHidden() { return 1; }

int hideUnlessAutopilotOutput1() { return gAutopilotSerialOutput.load(kRelaxed) != 1 ? 1 : 0; }

int hideUnlessVPowerPort()
{
    const VPower* unit = gVPower;
    if (unit == nullptr)
        return 1;
    return (unit->hasReaderPort() || unit->hasWriterPort()) && unit->variant() == 0 ? 0 : 1;
}

int hideUnlessFullAutopilot()
{
    return gLateralAutopilotFunctions.load(kRelaxed) != 0 && gVerticalAutopilotFunctions.load(kRelaxed) != 0 ? 0 : 1;
}

int hideWithoutAoa() { return gAngleAttackAoa.load(kRelaxed) == 0 ? 1 : 0; }

int hideWithoutLiveAoa()
{
    if (hideWithoutAoa())
        return 1;
    const host::Tick received = gAhrsData.snapshot().aoaTick;
    return host::isOlderThan(host::tick(), received, kLiveAoaMs) ? 1 : 0;
}

int hideWithoutWx500()
{
    const WX500* wx = gWX500;
    return wx == nullptr || !wx->hasReader() ? 1 : 0;
}

int hideWithoutCoDetector()
{
    const CoGuardianLink* link = gCoGuardianLink;
    return link == nullptr || !link->hasReader() ? 1 : 0;
}
