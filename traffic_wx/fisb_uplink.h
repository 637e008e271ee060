#pragma once
// FIS-B uplinks: the 432-byte payloads of GDL 90 message 7. ADSB::handleUplink records the ground
// station, walks the information frames and decodes each APDU header; an unsegmented product goes
// straight to dispatchFisbProduct, the segments of a product file (NOTAM products 8 to 13 only)
// wait in gApduSegments until the file is complete. Products used: 8 (NOTAM and TFR), 63 (regional
// NEXRAD) and 413 (generic text, whose METAR and TAF records reach the ADSB report lists).
//
// Threads: everything runs on ADSB::reader except countGroundStations (UI thread), which shares
// the ground station table's own mutex with the reader. The segment store is the reader's alone.
#include "host/time.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

class ADSB;

struct UplinkHeader {
    std::int32_t receptionTimeNs = -1;  // the received count x 80, or -1
    std::int32_t latitude = 0;          // 23-bit signed, 360/2^24 degrees a unit
    std::int32_t longitude = 0;         // 24-bit signed, 360/2^24 degrees a unit
    std::uint8_t positionValid = 0;
    std::uint8_t utcCoupled = 0;
    std::uint16_t appDataValidAndSlot = 0;  // bit 0 application data valid, bits 8-12 slot id
    std::uint8_t tisbSiteId = 0;
};

struct GroundStation {
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    host::Tick lastHeard = 0;
};

// The ground stations heard, keyed by (latitude, longitude) as received.
struct GroundStationTable {
    std::mutex mutex;
    std::map<std::pair<std::int32_t, std::int32_t>, GroundStation> stations;
};
extern GroundStationTable gGroundStations;

struct ApduHeader {
    UplinkHeader uplink;
    std::uint32_t flags = 0;  // 4: application fields present, 2: geographic field present
    std::uint32_t productId = 0;
    std::uint32_t applicationField[2] = {0, 0};
    std::uint32_t geographicField = 0;
    std::uint32_t segmented = 0;
    std::uint32_t timeOption = 0;
    std::uint32_t month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    host::Tick expiry = 0;
    std::uint32_t productFileLength = 0;
    std::uint32_t apduNumber = 0;
    std::uint32_t productFileId = 0;
};

struct ApduSegment {
    UplinkHeader uplink;
    ApduHeader header;
    std::vector<std::uint8_t> data;
    host::Tick expiry = 0;
    ApduSegment* newer = nullptr;
    ApduSegment* older = nullptr;
};

// Thrown by makeSegmentKey for a segment that is never reassembled.
struct apdu_segment_key_exception : std::exception {
    const char* what() const noexcept override { return "segment not reassembled"; }
};

// What makes two segments parts of one product file.
struct ApduSegmentKey {
    std::uint32_t productId, segmented, productFileId, productFileLength, flags;
    std::uint32_t applicationField0, applicationField1, geographicField, timeOption;
    std::uint32_t month, day, hours, minutes, seconds;
    std::uint8_t leading[6];
    bool operator<(const ApduSegmentKey& o) const;
};
ApduSegmentKey makeSegmentKey(const ApduSegment& segment);

// The segments waiting for the rest of their product file. Each group is ordered by APDU number;
// the age list runs from the most recently touched segment (head) to the least (tail).
struct ApduSegmentStore {
    std::map<ApduSegmentKey, std::vector<ApduSegment*>> groups;
    ApduSegment* head = nullptr;
    ApduSegment* tail = nullptr;
    ~ApduSegmentStore();
    void clear();
    std::size_t segmentCount() const;
};
extern ApduSegmentStore gApduSegments;

inline constexpr std::size_t kUplinkPayloadBytes = 432;
inline constexpr std::uint32_t kGroundStationMs = 60000;
inline constexpr std::uint32_t kSegmentWaitMs = 900000;
inline constexpr std::size_t kMaxProductFileBytes = 2097152;
inline constexpr std::size_t kDlacRecordChars = 417;

// The ground stations heard within the last 60000 ms; older entries are removed.
int countGroundStations(const ADSB* receiver);
int countGroundStations();

void decodeApdu(ADSB& receiver, const UplinkHeader& uplink, const std::uint8_t* bytes, std::size_t count);
void handleApduSegment(ADSB& receiver, ApduSegment* segment);
void dispatchFisbProduct(ADSB& receiver, const ApduHeader& header, const std::uint8_t* bytes, std::size_t count);
// Product 413: records ended by a line feed; those beginning with "METAR" go to addFisbMetar,
// those beginning with "TAF" to addFisbTaf (at most 417 characters each, NUL-ended).
void decodeDlacText(ADSB& receiver, const std::uint8_t* bytes, std::size_t count);
using DlacRecordSink = void (*)(void* context, bool metar, const char* text, std::size_t length);
void decodeDlacRecords(const std::uint8_t* bytes, std::size_t count, DlacRecordSink sink, void* context);

// The DLAC character of a 6-bit code (TAB 9, line feed 10, carriage return 13, NUL 0).
char dlacCharacter(std::uint32_t code);
