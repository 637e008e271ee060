#include "settings/port_settings.h"

// Fixed values of the ports without a set-up item: the co-processor link (1) at 115200 with
// code 7 both ways, the key panel (3) input 4, the analog board (8) input 8, the co-processor's
// command channel (9) 9 both ways and its boot channel (10) input 10.
std::atomic<int> gPortBaudSetting[kSerialPortCount] = {19200, 115200, 19200, 19200, 19200, 19200,
                                                      19200, 19200, 19200, 19200, 19200, 19200};
std::atomic<int> gPortInputSetting[kSerialPortCount] = {0, 7, 0, 4, 0, 0, 0, 0, 8, 9, 10, 0};
std::atomic<int> gPortOutputSetting[kSerialPortCount] = {0, 7, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0};

std::atomic<int> gArincModulePort{0};
std::atomic<int> gArincReceiveRate{0};
std::atomic<int> gArincTransmitRate{0};
std::atomic<int> gAdsbGpsAssignment{0};
std::atomic<int> gAdsbGpsType{0};

char gFlightId[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
std::mutex gFlightIdMutex;
std::atomic<std::uint32_t> gModeSAddress{0};
std::atomic<int> gFilterOwnshipReportAddress{1};

std::atomic<int> gCompareLimits{1};
std::atomic<int> gSendOkuData{0};
std::atomic<int> gSendAnalogInputs{0};
std::atomic<int> gSendSl30Data[2] = {0, 0};
std::atomic<int> gSendSl30Commands[2] = {0, 0};
std::atomic<int> gSendSl40Commands{0};
std::atomic<int> gSendGpsData{0};
std::atomic<int> gSendArincData{0};
std::atomic<int> gSendTraffic{0};
std::atomic<int> gSendVerticalPowerData{0};
std::atomic<int> gSendMeasuredAoaData{0};
std::atomic<int> gDimmerLink{1};
std::atomic<std::uint32_t> gLinkValidFrameCount{0};

std::atomic<int> gSendDemoData{0};
std::atomic<int> gShareInternalFlightPlan{1};
std::atomic<int> gShareSelectedHeading{1};
std::atomic<int> gShareSelectedCourses{1};
std::atomic<int> gShareNavMode{1};
