#pragma once
// Display-unit maintenance settings and the values its status lines show. Written by the
// "Display Unit Maintenance" page and its sub-pages, read by the drivers they name.
#include <atomic>
#include <cstdint>

// "PIC commands in triplicate" (key 733): 1 sends the backlight and discrete-output commands three
// times. Default Off.
extern std::atomic<int> gPicCommandsTriplicate;
// "VP-200: Swap Pitch Limits" (key 973): 1 swaps the unit's "PU" and "PN" values.
extern std::atomic<int> gVp200SwapPitchLimits;

// "Serial Alarms" (548): 0 Off, 1 On. Default On.
extern std::atomic<int> gSerialAlarms;
// "Low MFS" (1303), "OKU software version 56" (723), "Divide XTE by 5 (GX60)" (838): 0 No, 1 Yes.
// Default No.
extern std::atomic<int> gLowMfs;
extern std::atomic<int> gOkuSoftwareVersion56;
extern std::atomic<int> gDivideXte5Gx60;
// "Enable User Database" (1018): 0 No, 1 Yes. Default Yes.
extern std::atomic<int> gEnableUserDatabase;
// "Force Reload" (not saved): 1 makes the navigation database load reload an unchanged file.
extern std::atomic<int> gForceReload;
// "Activation Mode" of the weather receiver (not saved): 0 Off, 1 On.
extern std::atomic<int> gActivationMode;
// The weather receiver's pages call it gWeatherActivationMode: the same word.
inline std::atomic<int>& gWeatherActivationMode = gActivationMode;
// "Analog Detail" (not saved): 0 scaled values only, 1 raw data and filtering.
extern std::atomic<int> gAnalogDetail;
// "Send Heading" (908) of the WX-500: 2 Auto, 1 Yes, 0 No. Default Auto.
extern std::atomic<int> gSendHeading;
// The lightning detector's pages call it gWx500SendHeading: the same word.
inline std::atomic<int>& gWx500SendHeading = gSendHeading;
// The byte counts the two memory lines show.
extern std::atomic<std::uint32_t> gProcessMemoryAvailable;
extern std::atomic<std::uint32_t> gOsMemoryAvailable;
