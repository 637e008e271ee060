#pragma once
// The port router: the twelve serial ports of the unit and the device drivers bound to each side
// of them.
//
// Every port has a configured rate, input code and output code (settings/port_settings.h). The
// router turns that configuration, the ARINC module setting and the demo playback mode into the
// drivers' attach and detach calls, so that each driver is bound to at most one port per side.
// The router's state is changed on the UI thread only: initSerialBindings at start-up,
// bindSerialDrivers from the frame whenever gSerialRebindRequest is set. The loopback test, which
// runs on a worker thread, hands its detach and rebind steps to the UI thread through that flag.
#include "base/serial_driver_row.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class SerialPort;

inline constexpr int kPortCount = 12;

// The twelve port objects by index: 0..2 the built-in "COM1:".."COM3:", 3..10 the multiplexer's
// channels 0..7, 11 the ARINC module's auxiliary port (null while no module object exists).
extern std::atomic<SerialPort*> gSerialPorts[kPortCount];

// The configuration the router applies: the settings after the ARINC module substitution.
struct EffectivePortConfig {
    std::atomic<std::uint32_t> baud[kPortCount];
    std::atomic<std::uint32_t> input[kPortCount];
    std::atomic<std::uint32_t> output[kPortCount];
};
extern EffectivePortConfig gEffectivePortConfig;
// Each port's label and user-facing number (0 for ports the user does not wire), after the
// substitution.
extern std::atomic<const wchar_t*> gPortLabels[kPortCount];
extern std::atomic<int> gPortNumbers[kPortCount];
// The code whose driver the router last attached on each side of each port (0 none), and the
// rate last applied.
extern std::atomic<std::uint32_t> gActiveInputCode[kPortCount];
extern std::atomic<std::uint32_t> gActiveOutputCode[kPortCount];
extern std::atomic<std::uint32_t> gAppliedPortBaud[kPortCount];

// Set (by any thread) to make the frame rebind every driver; cleared by bindSerialDrivers.
extern std::atomic<int> gSerialRebindRequest;
// gDemoMode at the end of the last binding.
extern std::atomic<int> gDemoModeAtLastBind;
// While demo playback runs, the port whose display-unit link stayed bound; 12 none.
extern std::atomic<int> gDemoLinkPort;
// How each radio's traffic travels: SL30-1 input, SL30-1 output, SL30-2 input, SL30-2 output;
// 15, 16, 18 or 19 when bound to a port with that code, 22 over the display-unit link, -1 none.
extern std::atomic<int> gRadioDataPaths[4];

// The fixed label of each port ("Serial Port 1", "PIC", ...) and its user-facing number.
const wchar_t* fixedPortLabel(int port);
int fixedPortNumber(int port);

// Two codes clash when both are non-zero and equal, or one of the pairs 3/11, 24/26, 12/13,
// 5/27 (in either order).
bool deviceCodesConflict(SerialDeviceCode a, SerialDeviceCode b);

// The port that carries the ARINC module: gArincModulePort - 2 when 2 or more, 0 when 1, else -1.
int getArincModulePortIndex();
// 11 when the port carries the ARINC module, else the port.
int mapArincPortIndex(int port);
// The settings with the ARINC module substitution, into config.
void computeEffectivePortConfig(EffectivePortConfig& config);
void computeEffectivePortLabels();

void createSerialPorts();
void destroySerialPorts();
// Start-up binding of the multiplexer link and the co-processor's boot channel only.
void initSerialBindings();
// The router proper (UI thread).
void bindSerialDrivers();
// Detaches the driver of every active input and output code (shut-down).
void detachAllActiveCodes();

// Maintenance test with loopback plugs on the user ports: results[i] is the number of the 256
// byte values that came back on port i (0 for the ports not tested). Runs the byte exchanges on
// the calling thread and hands the detach and the final rebinding to the UI thread; it must not
// be called on the UI thread's frame nor on the key panel's thread (which the test detaches):
// called there it tests nothing.
void runSerialLoopbackTest(std::uint32_t results[kPortCount]);

// The serial lines of the STATUS window, in port order: "%s: No Communication" for a port whose
// input driver is active (not port 10) and which has received nothing, and "Write Errors on
// Channel %u: %u" for the built-in ports with write errors.
std::vector<std::wstring> serialPortFaultMessages();
