#pragma once
// The simulated ADS-B receiver's FIS-B side: builders of uplink payloads (432 bytes: the ground
// station header, information frames and APDU headers), its own DLAC encoder, generic text
// (product 413) records, NOTAM product files (product 8: NOTAM-TFR text and graphic overlay
// records) and regional NEXRAD blocks (product 63, run-length and empty-block forms). Written from
// the public description of the broadcast; shared by the simulator and the tests.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

using FisbBytes = std::vector<std::uint8_t>;

class FisbBits {
public:
    void put(std::uint64_t value, int count);
    void putSigned(std::int64_t value, int count) { put(static_cast<std::uint64_t>(value) & ((1ull << count) - 1), count); }
    void align()
    {
        while (used_ % 8) put(0, 1);
    }
    const FisbBytes& bytes() const { return bytes_; }
    std::size_t bits() const { return used_; }

private:
    FisbBytes bytes_;
    std::size_t used_ = 0;
};

// The 6-bit DLAC code of a character (unknown characters give a space). Runs of 3 or more spaces
// are sent as a TAB with the run's length when `tabs` is set.
std::uint32_t dlacCode(char c);
void putDlac(FisbBits& bits, const std::string& text, bool tabs);

struct ApduFields {
    std::uint32_t productId = 413;
    bool applicationFields = false;
    std::uint32_t applicationField0 = 0, applicationField1 = 0;
    bool segmented = false;
    std::uint32_t productFileId = 0, productFileLength = 0, apduNumber = 0;
    std::uint32_t hours = 12, minutes = 0;
};
// An APDU: header and payload.
FisbBytes apdu(const ApduFields& fields, const FisbBytes& payload);
// A 432-byte uplink payload of a station at (lat, lon) degrees carrying the APDUs as information
// frames of type 0 (those that do not fit are left out).
FisbBytes uplinkPayload(double latDeg, double lonDeg, const std::vector<FisbBytes>& apdus);
// GDL 90 message 7 around a payload (reception time unknown).
FisbBytes uplinkMessage(const FisbBytes& payload);

// Product 413: the records (each ended by a line feed), DLAC-encoded.
FisbBytes genericText(const std::vector<std::string>& records);

// Product 8.
struct TwgoFields {
    std::uint32_t recordFormat = 2;
    std::uint32_t recordCount = 1;
    std::string locationId = "KSEA";
    std::uint32_t recordReference = 0;
};
void putTwgoHeader(FisbBits& bits, const TwgoFields& fields);
// A text record (format 1 as 8-bit bytes, 2 as DLAC); recordLength < 0 writes the true length.
void putNotamText(FisbBits& bits, std::uint32_t format, std::uint32_t number, std::uint32_t year, bool active,
                  const std::string& text, int recordLength = -1);
struct OverlayElement {
    double a = 0, b = 0, c = 0, d = 0;  // lon/east, lat/north, lon2, lat2
    double radius1 = 0, radius2 = 0, orientation = 0, lower = 0, upper = 0;
};
struct OverlayFields {
    std::uint32_t number = 0, year = 0, overlayId = 0;
    std::uint32_t objectType = 0;
    bool elementFlag = true;
    std::uint32_t geometryType = 3;
    std::uint32_t overlayOperator = 0;
    std::vector<OverlayElement> elements;
};
void putNotamOverlay(FisbBits& bits, const OverlayFields& fields);

// Product 63: a run-length block of (intensity, run) pairs, or an empty-blocks APDU.
FisbBytes nexradRunLength(std::uint32_t blockNumber, bool south, const std::vector<std::pair<int, int>>& runs);
FisbBytes nexradEmpty(std::uint32_t blockNumber, bool south, std::uint8_t flags, const FisbBytes& bitmap);
// The block number of a northern-hemisphere position (row · 450 + column).
std::uint32_t nexradBlockAt(double latDeg, double lonDeg);

}  // namespace sim

namespace sim {

// The FIS-B products the simulated receiver broadcasts each second, as uplink payloads: METAR and
// TAF texts (product 413) for a few stations along the scripted flight, a NOTAM-TFR text and its
// graphic overlays (a polygon and a circle; product 8, the overlays segmented over three APDUs sent
// out of order) and a storm cell of NEXRAD blocks near the flight path (product 63, run-length and
// empty-block APDUs). `utcSeconds` dates the reports (the simulated receivers pass the flight's
// time); the TFR is numbered in the flight's year (2024).
struct FisbScene {
    static constexpr std::uint32_t kTfrNumber = 1234;
    static constexpr std::uint32_t kTfrYear = 24;
    static constexpr double kCellLat = 47.6, kCellLon = -122.0;
    static std::vector<std::string> stations();
    static std::vector<std::string> metarTexts(std::uint32_t utcSeconds);
    static std::vector<std::string> tafTexts(std::uint32_t utcSeconds);
    static std::vector<FisbBytes> uplinks(std::uint32_t utcSeconds);
};

enum class FisbFault {
    ShortUplink,       // a 431-byte uplink payload
    UnusableSegment,   // a product-8 segment with 5 data bytes and one numbered past its file
    ShortNotamRecord,  // a NOTAM text record of length 3 before a good one
};
// The uplink payload(s) of a fault (431 bytes for ShortUplink).
std::vector<FisbBytes> fisbFaultPayloads(FisbFault fault);

}  // namespace sim
