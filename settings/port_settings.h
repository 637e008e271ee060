#pragma once
// Communication, link and serial port settings: the flight identification and Mode S address,
// the display-unit link with its sharing switches, the ARINC 429 module and the six user serial
// ports. Written by their set-up items (the General Setup page and its sub-pages), read by the
// port router, the display-unit link and the traffic receivers.

#include <atomic>
#include <cstdint>
#include <mutex>

// The per-port configuration, indexed as gSerialPorts (0..11): line rate, input device code and
// output device code. The user ports 0, 2, 4, 5, 6 and 7 get their items' defaults when the
// set-up tree is built; the others keep their fixed values.
inline constexpr int kSerialPortCount = 12;
extern std::atomic<int> gPortBaudSetting[kSerialPortCount];
extern std::atomic<int> gPortInputSetting[kSerialPortCount];
extern std::atomic<int> gPortOutputSetting[kSerialPortCount];
// The indexes of "Serial Port 1" .. "Serial Port 6".
inline constexpr int kUserPortIndexes[6] = {0, 2, 4, 5, 6, 7};

// "ARINC Module Connected" (key 351): 0 no module; 1 on port 0; n >= 2 on port n - 2.
extern std::atomic<int> gArincModulePort;
// "ARINC Receive Rate" (384), "ARINC Transmit Rate" (385): 0 Low, 1 High.
extern std::atomic<int> gArincReceiveRate;
extern std::atomic<int> gArincTransmitRate;

// "GPS from ADS-B Receiver" (key 1238): 0 No / Not Independent, 1 GPS1, 2 GPS2. Default 0.
extern std::atomic<int> gAdsbGpsAssignment;
// "ADS-B GPS Type" (1253): 0 Auto, 1 Standard (NavWorx), 2 SkyRadar, 3 Dual XGPS170.
extern std::atomic<int> gAdsbGpsType;

// "Flight ID" (1062): eight characters of 8-bit text (eight blanks at first), under its mutex.
extern char gFlightId[8];
extern std::mutex gFlightIdMutex;
// "Mode S Address" (1063): the 24-bit ICAO address.
extern std::atomic<std::uint32_t> gModeSAddress;
// "Filter Ownship Report Address" (1345), default Yes.
extern std::atomic<int> gFilterOwnshipReportAddress;

// The Inter-Display Link page (the link identity, key 387, is gInterDisplayLinkId).
extern std::atomic<int> gCompareLimits;          // 530, default Yes
extern std::atomic<int> gSendOkuData;            // 569
extern std::atomic<int> gSendAnalogInputs;       // 388
extern std::atomic<int> gSendSl30Data[2];        // 567, 568
extern std::atomic<int> gSendSl30Commands[2];    // 389, 390
extern std::atomic<int> gSendSl40Commands;       // 489
extern std::atomic<int> gSendGpsData;            // 391
extern std::atomic<int> gSendArincData;          // 392
extern std::atomic<int> gSendTraffic;            // 772
extern std::atomic<int> gSendVerticalPowerData;  // 956
extern std::atomic<int> gSendMeasuredAoaData;    // 1268
extern std::atomic<int> gDimmerLink;             // 837, default On
// The display-unit link's count of valid frames received.
extern std::atomic<std::uint32_t> gLinkValidFrameCount;

// The Special Options page.
extern std::atomic<int> gSendDemoData;             // 465
extern std::atomic<int> gShareInternalFlightPlan;  // 858, default Yes
extern std::atomic<int> gShareSelectedHeading;     // 859, default Yes
extern std::atomic<int> gShareSelectedCourses;     // 860, default Yes
extern std::atomic<int> gShareNavMode;             // 861, default Yes
