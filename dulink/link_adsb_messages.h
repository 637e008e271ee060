#pragma once
// ADS-B ownship and traffic over the display-unit link (type 0x18): the display with the ADS-B
// receiver sends its ownship report (while valid) and its nearest traffic (at most 32), each as
// the 27-byte GDL 90 traffic report; the others apply them to their own ADSB object. A receiver
// takes this data from one source unit only, the first whose message it accepted, for the whole
// run.

#include "dulink/du_link.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kLinkAdsbMaxTraffic = 32;
inline constexpr std::size_t kLinkAdsbMinimum = 6;
inline constexpr std::size_t kLinkAdsbMessageMax = 4 + 2 + 27 * (1 + kLinkAdsbMaxTraffic);

// The accepted source unit (reader thread writes; 0x100 | unit once one is accepted, 0 none).
extern std::atomic<std::uint32_t> gLinkAdsbSource;

// The message from gAdsb at `now` into `out`; returns its length, 0 when it holds no report.
std::size_t encodeAdsbTrafficMessage(std::uint8_t source, host::Tick now, std::uint8_t (&out)[kLinkAdsbMessageMax]);
void buildAdsbTrafficMessage(DULink& link, const LinkSnapshot& snap);
// The receive arm (reader thread).
void receiveAdsbTrafficMessage(std::uint8_t source, const std::uint8_t* payload, std::size_t payloadLength);
