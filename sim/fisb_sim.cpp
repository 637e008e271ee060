/*
 * Encodes FIS-B uplink data bit by bit and builds the simulator's broadcast from it. FisbBits
 * appends fields most significant bit first, and each encoder writes fixed-width fields into one,
 * aligning to a byte before its bytes are used. Product bodies are wrapped by apdu in a header:
 * DLAC text records, NOTAM text and overlay records behind a TWGO header, and NEXRAD blocks.
 * uplinkPayload then packs the APDUs as frames after an 8-byte station header into a 432-byte
 * payload. FisbScene::uplinks builds five such payloads from fixed scenery and the given time, and
 * fisbFaultPayloads builds the malformed payloads named by FisbFault.
 */
#include "sim/fisb_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace sim {

// Writes the low `count` bits of value, highest first. A zero byte is appended whenever used_ sits
// on a byte boundary, and each set bit is ORed in at position used_ % 8 counted from the top.
// Example: put(5, 3) on an empty stream gives {0xA0} with used_ 3, and a following put(1, 1) makes
// it 0xB0.
void FisbBits::put(std::uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        if (used_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1u) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> (used_ % 8)));
        ++used_;
    }
}

// Letters of either case map to 1..26, so lower case is folded into upper case. Example: 'K' and
// 'k' both give 11.
std::uint32_t dlacCode(char c)
{
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A' + 1);
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 1);
    switch (c) {
    case '\0': return 0;
    case '_': return 27;
    case '\t': return 28;
    case '\n': return 29;
    case '\r': return 30;
    case '|': return 31;
    default: break;
    }
    // Space, digits and punctuation from 32 to 63 keep their ASCII value, which already fits in 6
    // bits; anything else falls back to 32, the space.
    if (c >= 32 && c <= 63) return static_cast<std::uint32_t>(c);
    return 32;
}

// Each character costs 6 bits. With tabs set, a run of spaces becomes the tab code 28 plus a 6-bit
// run length, capped at 63 so the length fits. Example: 5 spaces become 28, 5 (12 bits instead of
// 30), and 70 spaces become a tab of 63 followed by a tab of 7.
void putDlac(FisbBits& bits, const std::string& text, bool tabs)
{
    for (std::size_t i = 0; i < text.size();) {
        if (tabs && text[i] == ' ') {
            std::size_t run = 0;
            while (i + run < text.size() && text[i + run] == ' ' && run < 63) ++run;
            // One or two spaces are sent as plain codes, since a tab pair already costs 12 bits.
            if (run >= 3) {
                bits.put(28, 6);
                bits.put(run, 6);
                i += run;
                continue;
            }
        }
        bits.put(dlacCode(text[i]), 6);
        ++i;
    }
}

// Fields are written in a fixed order, and the optional parts depend on the flags. Without
// application fields and unsegmented, the header is 3+11+1+2+5+6 = 28 bits, padded to 4 bytes.
// Application fields add 8 bits (5 bytes). Segmentation adds 28 bits, split 10/9/9 for product ids
// 8..13 and 12/12 otherwise, so a segmented product-8 header is 7 bytes.
FisbBytes apdu(const ApduFields& f, const FisbBytes& payload)
{
    FisbBits b;
    b.put(f.applicationFields ? 4 : 0, 3);
    b.put(f.productId, 11);
    if (f.applicationFields) {
        b.put(f.applicationField0, 4);
        b.put(f.applicationField1, 4);
    }
    b.put(f.segmented ? 1 : 0, 1);
    b.put(0, 2);  // time option: hours and minutes
    b.put(f.hours, 5);
    b.put(f.minutes, 6);
    if (f.segmented) {
        if (f.productId >= 8 && f.productId <= 13) {
            b.put(f.productFileId, 10);
            b.put(f.productFileLength, 9);
            b.put(f.apduNumber, 9);
        } else {
            b.put(f.productFileLength, 12);
            b.put(f.apduNumber, 12);
        }
    }
    // Padding to a byte boundary so the payload starts on a whole byte.
    b.align();
    FisbBytes out = b.bytes();
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Angles are scaled so that 360 degrees spans 2^24 units and stored as two's complement. Example:
// latitude 47.45 gives 2211330 in 23 bits. The header is 23+24+1+8+8 = 64 bits, exactly 8 bytes,
// so no alignment is needed before the frames.
FisbBytes uplinkPayload(double latDeg, double lonDeg, const std::vector<FisbBytes>& apdus)
{
    FisbBits h;
    h.putSigned(std::lround(latDeg * 16777216.0 / 360.0), 23);
    h.putSigned(std::lround(lonDeg * 16777216.0 / 360.0), 24);
    h.put(1, 1);                  // position valid
    h.put(0x80 | 0x20 | 3, 8);    // UTC coupled, application data valid, slot 3
    h.put(0x10, 8);               // TIS-B site 1
    FisbBytes out = h.bytes();
    for (const FisbBytes& a : apdus) {
        // An oversized APDU is skipped, not the loop ended, so a later, smaller APDU may still
        // fit. The limit of 511 is the largest value the 9-bit frame length holds, and each frame
        // needs 2 header bytes within the 432.
        if (a.size() > 511 || out.size() + 2 + a.size() > 432) continue;
        // The 9-bit length is split: its top 8 bits fill the first byte and its lowest bit becomes
        // bit 7 of the second. Example: 301 bytes give 150, 0x80; 300 gives 150, 0x00.
        out.push_back(static_cast<std::uint8_t>(a.size() >> 1));
        out.push_back(static_cast<std::uint8_t>(((a.size() & 1) << 7) | 0));
        out.insert(out.end(), a.begin(), a.end());
    }
    // The loop keeps out at or below 432 bytes, so this only zero-pads the unused tail.
    out.resize(432, 0);
    return out;
}

FisbBytes uplinkMessage(const FisbBytes& payload)
{
    FisbBytes m = {7, 0xFF, 0xFF, 0xFF};
    m.reserve(m.size() + payload.size());
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

// Each record is DLAC-encoded with tabs, ended by code 29 (what dlacCode gives '\n') and padded to
// a byte, so every record starts on a byte boundary.
FisbBytes genericText(const std::vector<std::string>& records)
{
    FisbBits b;
    for (const std::string& r : records) {
        putDlac(b, r, true);
        b.put(29, 6);  // line feed ends the record
        b.align();
    }
    return b.bytes();
}

// The fields total 4+4+4+4+24+8 = 48 bits, 6 whole bytes. overlayFile and uplinks rely on this to
// find where the records start. The location id is padded with '\0' (code 0) or cut to exactly 4
// characters.
void putTwgoHeader(FisbBits& b, const TwgoFields& f)
{
    b.put(f.recordFormat, 4);
    b.put(1, 4);  // product version
    b.put(f.recordCount, 4);
    b.put(0, 4);
    std::string id = f.locationId;
    id.resize(4, '\0');
    for (char c : id) b.put(dlacCode(c), 6);
    b.put(f.recordReference, 8);
}

// The text is encoded into its own stream first so that its byte count is known before the length
// field is written. The default length adds 5 for the 16+14+7+1+2 = 40-bit record header. Example:
// 10 DLAC characters without tab runs take 60 bits, that is 8 bytes, giving length 13. A caller's
// recordLength is written as given, even if it does not match the body.
void putNotamText(FisbBits& b, std::uint32_t format, std::uint32_t number, std::uint32_t year, bool active,
                  const std::string& text, int recordLength)
{
    FisbBits t;
    if (format == 1) {
        for (char c : text) t.put(static_cast<std::uint8_t>(c), 8);
    } else {
        putDlac(t, text, true);
        t.align();
    }
    const std::uint32_t length = recordLength >= 0 ? static_cast<std::uint32_t>(recordLength)
                                                   : static_cast<std::uint32_t>(5 + t.bytes().size());
    b.put(length, 16);
    b.put(number, 14);
    b.put(year, 7);
    b.put(active ? 1 : 0, 1);
    b.put(0, 2);
    for (std::uint8_t v : t.bytes()) b.put(v, 8);
}

namespace {

// Divides by scale, adds the bias, rounds and then saturates to 0 .. 2^bits - 1 instead of
// wrapping. Example: offset(-10, 5, 2048, 12) gives -2 + 2048 = 2046.
std::uint64_t offset(double v, double scale, double bias, int bits)
{
    return static_cast<std::uint64_t>(std::clamp<long>(std::lround(v / scale + bias), 0, (1L << bits) - 1));
}

// The record length comes first, in 10 bits, so putNotamOverlay has to measure the body before it
// can write it. The element count is stored as size - 1; an empty list writes 0 and no element
// data. A geometry type outside the cases writes the header only.
void putOverlayBody(FisbBits& b, const OverlayFields& f, std::uint32_t recordLength)
{
    b.put(recordLength, 10);
    b.put(f.number, 14);
    b.put(f.year, 7);
    b.put(0, 4);
    b.put(f.overlayId, 4);
    b.put(0, 1);  // label: a number
    b.put(f.number, 16);
    b.put(f.elementFlag ? 1 : 0, 1);
    b.put(0, 1);  // qualifier flag
    b.put(0, 1);  // parameter flag
    b.put(f.objectType, 5);
    b.put(0, 4);
    b.put(0, 4);
    b.put(0, 2);  // applicability
    b.put(0, 2);  // date-time format
    b.put(f.geometryType, 4);
    b.put(f.overlayOperator, 2);
    b.put(f.elements.empty() ? 0 : f.elements.size() - 1, 6);
    // Degrees per unit when 360 degrees spans 2^19 or 2^18 units. Example: longitude -122.25 gives
    // -178039, inside the signed 19-bit range.
    constexpr double k19 = 360.0 / 524288.0, k18 = 360.0 / 262144.0;
    for (const OverlayElement& e : f.elements) {
        switch (f.geometryType) {
        case 1:
            b.put(offset(e.a, 5, 2048, 12), 12);
            b.put(offset(e.b, 5, 2048, 12), 12);
            break;
        case 2:
            b.put(offset(e.a, 1.25, 8192, 14), 14);
            b.put(offset(e.b, 1.25, 8192, 14), 14);
            // The lower value is shifted by 5 before scaling by 3, so -5 encodes as 0.
            b.put(offset(e.lower + 5, 3, 0, 4), 4);
            break;
        case 3:
        case 4:
        case 9:
            b.putSigned(std::lround(e.a / k19), 19);
            b.putSigned(std::lround(e.b / k19), 19);
            b.put(offset(e.lower, 100, 0, 10), 10);
            break;
        case 5:
            b.put(offset(e.a, 5, 2048, 12), 12);
            b.put(offset(e.b, 5, 2048, 12), 12);
            b.put(offset(e.radius1, 5, 0, 8), 8);
            b.put(offset(e.radius2, 5, 0, 8), 8);
            b.put(offset(e.orientation, 1, 0, 8), 8);
            break;
        case 6:
            b.put(offset(e.a, 1.25, 8192, 14), 14);
            b.put(offset(e.b, 1.25, 8192, 14), 14);
            b.put(offset(e.lower + 5, 3, 0, 4), 4);
            b.put(offset(e.upper + 5, 3, 0, 4), 4);
            b.put(offset(e.radius1, 1.25, 0, 10), 10);
            b.put(offset(e.radius2, 1.25, 0, 10), 10);
            b.put(offset(e.orientation, 1, 0, 8), 8);
            break;
        case 7:
        case 8:
            b.putSigned(std::lround(e.a / k18), 18);
            b.putSigned(std::lround(e.b / k18), 18);
            b.putSigned(std::lround(e.c / k18), 18);
            b.putSigned(std::lround(e.d / k18), 18);
            b.put(offset(e.lower, 500, 0, 7), 7);
            b.put(offset(e.upper, 500, 0, 7), 7);
            b.put(offset(e.radius1, 0.2, 0, 9), 9);
            b.put(offset(e.radius2, 0.2, 0, 9), 9);
            b.put(offset(e.orientation, 1, 0, 8), 8);
            break;
        default: break;
        }
    }
}

}  // namespace

// The body is written twice. A throwaway pass with length 0 measures its size in bytes, rounding a
// partial last byte up, and the real pass then writes that size. The length field is a fixed 10
// bits, so both passes have the same size; 1023 is the most it can hold.
void putNotamOverlay(FisbBits& b, const OverlayFields& f)
{
    FisbBits probe;
    putOverlayBody(probe, f, 0);
    putOverlayBody(b, f, static_cast<std::uint32_t>(std::min<std::size_t>(probe.bytes().size(), 1023)));
}

// The header is 3 bytes: bit 7 of the first byte marks this form, bit 6 is the south flag, and its
// low 4 bits hold bits 16..19 of the block number. Each run is split into pieces of at most 32
// cells, one byte each: (n - 1) << 3 | intensity. Example: (3, 40) gives 0xFB, 0x3B. A run of zero
// or less writes nothing.
FisbBytes nexradRunLength(std::uint32_t blockNumber, bool south, const std::vector<std::pair<int, int>>& runs)
{
    FisbBytes out = {static_cast<std::uint8_t>(0x80 | (south ? 0x40 : 0) | ((blockNumber >> 16) & 0x0F)),
                     static_cast<std::uint8_t>(blockNumber >> 8), static_cast<std::uint8_t>(blockNumber)};
    for (const auto& [value, run] : runs) {
        int left = run;
        while (left > 0) {
            const int n = std::min(left, 32);
            out.push_back(static_cast<std::uint8_t>(((n - 1) << 3) | (value & 7)));
            left -= n;
        }
    }
    return out;
}

// The same block header, but with bit 7 clear. The fourth byte keeps the high nibble of flags and
// holds the bitmap's size, at most 15, in its low nibble; the bitmap bytes follow as given.
FisbBytes nexradEmpty(std::uint32_t blockNumber, bool south, std::uint8_t flags, const FisbBytes& bitmap)
{
    FisbBytes out = {static_cast<std::uint8_t>((south ? 0x40 : 0) | ((blockNumber >> 16) & 0x0F)),
                     static_cast<std::uint8_t>(blockNumber >> 8), static_cast<std::uint8_t>(blockNumber),
                     static_cast<std::uint8_t>((flags & 0xF0) | std::min<std::size_t>(bitmap.size(), 15))};
    out.reserve(out.size() + bitmap.size());
    out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

// Rows are 1/15 degree of latitude and columns 0.8 degree of longitude, with 450 columns around
// the globe, so western longitudes wrap. Example: (47.45, -122.31) gives row 711 and column -153 +
// 450 = 297, so block 711 × 450 + 297 = 320247.
std::uint32_t nexradBlockAt(double latDeg, double lonDeg)
{
    const long row = static_cast<long>(std::floor(latDeg * 15.0));
    long column = static_cast<long>(std::floor(lonDeg * 1.25));
    if (column < 0) column += 450;
    return static_cast<std::uint32_t>(row * 450 + column);
}

}  // namespace sim

namespace sim {

namespace {

// The same position as FlightState's starting latitude and longitude; every uplink header here
// uses it.
constexpr double kStationLat = 47.45, kStationLon = -122.31;

// A report's "DDHHMMZ" (or "DDHH"): the day of the month, hour and minute of the UTC time.
std::string dayTime(std::uint32_t utc, bool withMinutes = true)
{
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm calendar{};
    // Example: a time on day 5 at 09:07 UTC gives "050907Z", or "0509" without minutes.
    gmtime_r(&t, &calendar);
    const unsigned day = static_cast<unsigned>(calendar.tm_mday);
    const unsigned hour = static_cast<unsigned>(calendar.tm_hour), minute = static_cast<unsigned>(calendar.tm_min);
    char text[16];
    if (withMinutes) std::snprintf(text, sizeof text, "%02u%02u%02uZ", day, hour, minute);
    else std::snprintf(text, sizeof text, "%02u%02u", day, hour);
    return text;
}

// Writes a TWGO header with format 8 and 2 records, then an eight-vertex polygon (geometry 3) and
// a single-element record of geometry 7. recordsStart is set to 6, the header's byte size. The
// overlay records are not byte-aligned between each other, only at the end.
FisbBytes overlayFile(std::size_t* recordsStart)
{
    FisbBits b;
    putTwgoHeader(b, {8, 2, "KSEA", 0});
    *recordsStart = 6;
    OverlayFields polygon;
    polygon.number = FisbScene::kTfrNumber;
    polygon.year = FisbScene::kTfrYear;
    polygon.overlayId = 1;
    polygon.geometryType = 3;
    for (int i = 0; i < 8; ++i) {
        const double a = i * 3.14159265358979 / 4;
        // The initializer order is a, b, c, d, radius1, radius2, orientation, lower, upper. The
        // vertices lie on an ellipse 0.06 degree wide in longitude and 0.04 degree in latitude,
        // and geometry 3 writes only a, b and lower.
        polygon.elements.push_back({-122.25 + 0.06 * std::cos(a), 47.55 + 0.04 * std::sin(a), 0, 0, 0, 0, 0, 3000, 3000});
    }
    putNotamOverlay(b, polygon);
    OverlayFields circle;
    circle.number = FisbScene::kTfrNumber;
    circle.year = FisbScene::kTfrYear;
    circle.overlayId = 2;
    circle.geometryType = 7;
    circle.elements.push_back({-122.45, 47.35, -122.45, 47.35, 3.0, 3.0, 0, 0, 5000});
    putNotamOverlay(b, circle);
    b.align();
    return b.bytes();
}

}  // namespace

// metarTexts and tafTexts make one report per station in this order, and uplinks reads indices
// 0..3 of them.
std::vector<std::string> FisbScene::stations() { return {"KSEA", "KBFI", "KRNT", "KPAE"}; }

std::vector<std::string> FisbScene::metarTexts(std::uint32_t utc)
{
    std::vector<std::string> out;
    // The wind direction rises 10 degrees per station: 160, 170, 180, 190.
    int wind = 160;
    for (const std::string& s : stations()) {
        char text[160];
        std::snprintf(text, sizeof text, "METAR %s %s %03d10KT 10SM FEW050 SCT250 12/08 A3012 RMK AO2=", s.c_str(),
                      dayTime(utc).c_str(), wind);
        wind += 10;
        out.emplace_back(text);
    }
    return out;
}

std::vector<std::string> FisbScene::tafTexts(std::uint32_t utc)
{
    std::vector<std::string> out;
    // Valid for 24 hours from the hour of issue, the rain moving in 6 hours into the period.
    const std::string from = dayTime(utc, false);
    const std::string to = dayTime(utc + 24u * 3600u, false);
    const std::string change = dayTime(utc + 6u * 3600u, false);
    for (const std::string& s : stations()) {
        char text[200];
        std::snprintf(text, sizeof text, "TAF %s %s %s/%s 18010KT P6SM SCT020 FM%s00 20015G25KT 5SM -RA OVC015=",
                      s.c_str(), dayTime(utc).c_str(), from.c_str(), to.c_str(), change.c_str());
        out.emplace_back(text);
    }
    return out;
}

std::vector<FisbBytes> FisbScene::uplinks(std::uint32_t utc)
{
    std::vector<FisbBytes> out;
    ApduFields text;
    text.productId = 413;
    text.applicationFields = true;
    // The APDU time comes from utc itself. Example: utc 45296 gives hours 12 and minutes 34.
    text.hours = (utc / 3600) % 24;
    text.minutes = (utc / 60) % 60;
    const auto metars = metarTexts(utc);
    const auto tafs = tafTexts(utc);
    out.push_back(uplinkPayload(kStationLat, kStationLon,
                                {apdu(text, genericText({metars[0], metars[1]})), apdu(text, genericText({metars[2], metars[3]}))}));
    out.push_back(uplinkPayload(kStationLat, kStationLon,
                                {apdu(text, genericText({tafs[0], tafs[1]})), apdu(text, genericText({tafs[2], tafs[3]}))}));

    // The NOTAM-TFR text (one APDU) and the overlays (three segments, sent 3, 1, 2).
    ApduFields notam;
    notam.productId = 8;
    FisbBits t;
    putTwgoHeader(t, {2, 1, "KSEA", 0});
    putNotamText(t, 2, kTfrNumber, kTfrYear, true,
                 "NOTAM-TFR 4/1234 SEATTLE WA. SPORTING EVENT. 3 NMR 4722N12227W SFC-5000FT");
    std::vector<FisbBytes> segments;
    std::size_t start = 0;
    const FisbBytes file = overlayFile(&start);
    // Every segment repeats the 6-byte TWGO header and carries one third of the rest. step rounds
    // up so that three steps cover the body, and min trims the last slice. Example: a body of 100
    // bytes gives slices 0-34, 34-68 and 68-100.
    const FisbBytes header(file.begin(), file.begin() + 6);
    const std::size_t body = file.size() - 6, step = (body + 2) / 3;
    for (std::uint32_t i = 0; i < 3; ++i) {
        FisbBytes seg = header;
        const std::size_t from = std::min(body, i * step), to = std::min(body, (i + 1) * step);
        seg.insert(seg.end(), file.begin() + 6 + static_cast<std::ptrdiff_t>(from), file.begin() + 6 + static_cast<std::ptrdiff_t>(to));
        ApduFields f = notam;
        f.segmented = true;
        f.productFileId = 17;
        // 3 matches the number of segments made here; apduNumber runs 1..3.
        f.productFileLength = 3;
        f.apduNumber = i + 1;
        segments.push_back(apdu(f, seg));
    }
    out.push_back(uplinkPayload(kStationLat, kStationLon, {apdu(notam, t.bytes()), segments[2], segments[0]}));
    out.push_back(uplinkPayload(kStationLat, kStationLon, {segments[1]}));

    // The storm cell: 2 x 2 run-length blocks and an empty-blocks APDU beside them.
    ApduFields radar;
    radar.productId = 63;
    std::vector<FisbBytes> blocks;
    const std::uint32_t base = nexradBlockAt(kCellLat, kCellLon);
    for (std::uint32_t dr = 0; dr < 2; ++dr)
        for (std::uint32_t dc = 0; dc < 2; ++dc) {
            std::vector<std::pair<int, int>> runs;
            // Each block gets four rows of 8+16+8 = 32 cells. The middle intensity is 3 + dr + dc,
            // so the four blocks carry 3, 4, 4 and 5.
            for (int r = 0; r < 4; ++r) runs.insert(runs.end(), {{1, 8}, {3 + static_cast<int>(dr + dc), 16}, {2, 8}});
            // Adding 450 moves one row north, adding 1 moves one column east.
            blocks.push_back(apdu(radar, nexradRunLength(base + dr * 450 + dc, false, runs)));
        }
    // base + 2 is the column just east of the 2 × 2 square.
    blocks.push_back(apdu(radar, nexradEmpty(base + 2, false, 0x30, {0x01})));
    out.push_back(uplinkPayload(kStationLat, kStationLon, blocks));
    return out;
}

std::vector<FisbBytes> fisbFaultPayloads(FisbFault fault)
{
    switch (fault) {
    case FisbFault::ShortUplink: {
        FisbBytes p = uplinkPayload(kStationLat, kStationLon, {});
        // An empty-frame payload cut one byte short of 432.
        p.resize(431);
        return {p};
    }
    case FisbFault::UnusableSegment: {
        ApduFields f;
        f.productId = 8;
        f.segmented = true;
        f.productFileId = 99;
        f.productFileLength = 2;
        f.apduNumber = 1;
        const FisbBytes small = apdu(f, FisbBytes(5, 0x11));
        f.apduNumber = 3;
        const FisbBytes past = apdu(f, FisbBytes(12, 0x11));
        return {uplinkPayload(kStationLat, kStationLon, {small, past})};
    }
    case FisbFault::ShortNotamRecord: {
        FisbBits t;
        putTwgoHeader(t, {2, 2, "KSEA", 0});
        // The empty text gives a record length of 3, below the 5 bytes of the record's own header.
        // The TWGO header still counts 2 records, so the good record follows it.
        putNotamText(t, 2, 4321, 26, true, "", 3);
        putNotamText(t, 2, 4322, 26, true, "NOTAM-TFR 6/4322 AFTER A SHORT RECORD");
        ApduFields f;
        f.productId = 8;
        return {uplinkPayload(kStationLat, kStationLon, {apdu(f, t.bytes())})};
    }
    }
    // Reached only for a value outside the enumerators; it gives no payloads.
    return {};
}

}  // namespace sim
