/*
 * Holds the aux function name table and the hide predicates. Each predicate reads one or two
 * settings globals with relaxed loads and returns 1 to hide its item or 0 to show it.
 */
#include "settings/setup_predicates.h"

#include "host/memory_order.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_output_settings.h"
#include "settings/pfd_settings.h"
#include "settings/port_settings.h"

const wchar_t* const AuxFunctionNames[kAuxFunctionCount] = {
    L"None", L"MAP", L"Fuel Pressure", L"Amp", L"Aux", L"Volt Bus 2", L"Left Fuel", L"Right Fuel",
    L"Center Fuel", L"Gear Box Temp", L"Amp2", L"TIT 1", L"TIT 2", L"Hyd Pressure 1", L"Hyd Pressure 2",
    L"Water Pressure", L"Air Pressure", L"Torque", L"Flaps", L"Aileron Trim", L"Elevator Trim", L"Rudder Trim",
};

const wchar_t* auxFunctionName(int function)
{
    // The bounds check stops negative and too-large values from indexing the 22-entry table: 21
    // gives "Rudder Trim", 22 gives null.
    return function >= 0 && function < kAuxFunctionCount ? AuxFunctionNames[function] : nullptr;
}

int hideWithoutArincModule() { return gArincModulePort.load(kRelaxed) == 0 ? 1 : 0; }

int alwaysHidden() { return 1; }

int hideUnlessAutopilotOutput1() { return gAutopilotSerialOutput.load(kRelaxed) != 1 ? 1 : 0; }

int hideUnlessFullAutopilot()
{
    // Shows the item only when both functions are nonzero; a zero in either one hides it.
    return gLateralAutopilotFunctions.load(kRelaxed) != 0 && gVerticalAutopilotFunctions.load(kRelaxed) != 0 ? 0 : 1;
}

int hideWithoutAoa() { return gAngleAttackAoa.load(kRelaxed) == 0 ? 1 : 0; }

