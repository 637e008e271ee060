/*
 * Simulates a satellite weather receiver on the far end of a SimLink. It builds products such as
 * radar frames, strikes, winds, TFRs, AIRMETs and an inventory, and sends them as frames: a 0x7E
 * flag, a type byte, a 32-bit length, the payload and a CRC-32, with 0x7E and 0x7D escaped. A
 * sender thread runs one send cycle each periodMs. A reader thread decodes the display's frames,
 * logs them, keeps an upload image and answers requests. State shared between the threads and the
 * public getters lives under mutex_. writeMutex_ keeps each frame's link writes together, and
 * injected faults and splits apply to the next frames sent.
 */
#include "sim/sat_weather_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {

namespace {

// Appends big-endian, so 0x01020304 goes out as 01 02 03 04.
void satPut32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void satPut16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// One length byte and then the text, cut at 255 bytes so the length fits in the byte.
void satPutText(std::vector<std::uint8_t>& out, const std::string& text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// 0x7E goes out as 7D 5E and 0x7D as 7D 5D. decodeReceived undoes this with the same XOR by 0x20.
void satEscape(std::vector<std::uint8_t>& out, std::uint8_t b)
{
    if (b == 0x7E || b == 0x7D) {
        out.push_back(0x7D);
        out.push_back(static_cast<std::uint8_t>(b ^ 0x20));
    } else {
        out.push_back(b);
    }
}

// 2^32 units per 180 degrees of latitude, per 360 degrees of longitude.
std::uint32_t satLatitude(double deg) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(deg * 4294967296.0 / 180.0))); }
// Rounding through int32 lets negative angles wrap to their two's-complement form; for example -90
// degrees gives -2^30, sent as 0xC0000000.
std::uint32_t satLongitude(double deg)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(deg * 4294967296.0 / 360.0)));
}

constexpr double kSatPi = 3.14159265358979323846;

// Reads big-endian. The caller must make sure bytes at through at+3 exist.
std::uint32_t satGet32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return (static_cast<std::uint32_t>(p[at]) << 24) | (static_cast<std::uint32_t>(p[at + 1]) << 16) |
           (static_cast<std::uint32_t>(p[at + 2]) << 8) | p[at + 3];
}

std::uint16_t satGet16(const std::vector<std::uint8_t>& p, std::size_t at)
{
    return static_cast<std::uint16_t>((p[at] << 8) | p[at + 1]);
}

}  // namespace

// The first flight position is read before the builders run, because the TFRs, AIRMETs and first
// radar frame are placed around it. A zero seed is replaced by 1. The reader thread starts only
// after all this state is built, and the sender thread starts only when periodMs is nonzero.
SatWeatherSim::SatWeatherSim(std::unique_ptr<SimLink> link, SatWeatherSimConfig config)
    : link_(std::move(link)), config_(std::move(config)), flight_(config_.flight)
{
    if (!flight_) flight_ = std::make_shared<ScriptedFlight>();
    const FlightState s = flight_->advanceTo(config_.startSeconds);
    latitude_ = s.latitudeDeg;
    longitude_ = s.longitudeDeg;
    trackDeg_ = s.trackDeg;
    rng_ = config_.seed ? config_.seed : 1;
    tfrTime_ = config_.productTime;
    uploadNeverReady_ = config_.uploadNeverReady;
    buildTfrSet();
    buildAirmets();
    if (config_.weather) advanceWeather();
    reader_.start("SatWeatherSim::reader", [this] { readerLoop(); });
    if (config_.periodMs) sender_.start("SatWeatherSim::sender", [this] { senderLoop(); });
}

SatWeatherSim::~SatWeatherSim()
{
    // Clearing running_ ends both loops at their next check. The threads are then joined, sender
    // first, before any member is destroyed.
    running_.store(false);
    if (sender_.started()) sender_.wait();
    if (reader_.started()) reader_.wait();
}

// ---- builders ----------------------------------------------------------------------------------------

std::uint32_t SatWeatherSim::crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc)
{
    // The reflected CRC-32 with polynomial 0xEDB88320, inverted before and after. Because of this,
    // passing an earlier result as crc continues the checksum over more bytes.
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// The CRC covers the type, the length and the payload, and is appended before escaping, so
// escaping applies to it too. Only an opening flag is written. For example, an empty payload of
// type 2 gives a 9-byte body: 02 00 00 00 00 and four CRC bytes.
std::vector<std::uint8_t> SatWeatherSim::frame(std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> body;
    body.push_back(type);
    satPut32(body, static_cast<std::uint32_t>(payload.size()));
    body.insert(body.end(), payload.begin(), payload.end());
    const std::uint32_t crc = crc32(body.data(), body.size());
    satPut32(body, crc);
    std::vector<std::uint8_t> out{0x7E};
    for (std::uint8_t b : body) satEscape(out, b);
    return out;
}

// A 34-byte fixed header comes first. Then east/north pairs follow for as many cells as the
// shorter of the two vectors holds.
std::vector<std::uint8_t> SatWeatherSim::windsPayload(const SatWindsRecord& r)
{
    std::vector<std::uint8_t> p;
    satPut32(p, r.time);
    p.push_back(r.attribute);
    p.push_back(r.level);
    satPut32(p, static_cast<std::uint32_t>(r.firstLatitude));
    satPut32(p, static_cast<std::uint32_t>(r.firstLongitude));
    satPut32(p, static_cast<std::uint32_t>(r.tangentLatitude));
    satPut32(p, static_cast<std::uint32_t>(r.orientationLongitude));
    satPut32(p, r.spacing);
    satPut32(p, r.secondSpacing);
    satPut16(p, r.columns);
    satPut16(p, r.rows);
    const std::size_t cells = std::min(r.east.size(), r.north.size());
    for (std::size_t i = 0; i < cells; ++i) {
        p.push_back(static_cast<std::uint8_t>(r.east[i]));
        p.push_back(static_cast<std::uint8_t>(r.north[i]));
    }
    return p;
}

std::vector<std::uint8_t> SatWeatherSim::tfrPayload(std::uint32_t setTime, std::uint16_t count, std::uint16_t index,
                                                    const SatTfr& t)
{
    std::vector<std::uint8_t> p;
    satPut32(p, setTime);
    satPut16(p, count);
    satPut16(p, index);
    satPut32(p, t.id);
    satPutText(p, t.identifier);
    satPutText(p, t.name);
    satPutText(p, t.type);
    p.push_back(t.flags);
    satPut32(p, static_cast<std::uint32_t>(t.lower));
    satPut32(p, static_cast<std::uint32_t>(t.upper));
    for (std::uint32_t v : t.times) satPut32(p, v);
    p.push_back(t.outlineWidth);
    satPut32(p, t.outlineColour);
    p.push_back(t.outlineStyle);
    satPut32(p, t.fillColour);
    p.insert(p.end(), t.pattern, t.pattern + 8);
    p.push_back(static_cast<std::uint8_t>(t.points.size()));
    for (const SatTfrPoint& point : t.points) {
        p.push_back(point.kindByte);
        // The point's kind sits above the low two bits of kindByte. For kind 1, for example 0x05,
        // the first value goes out as one byte and the rest as 32-bit words.
        const int kind = point.kindByte >> 2;
        for (std::size_t i = 0; i < point.values.size(); ++i) {
            if (kind == 1 && i == 0)
                p.push_back(static_cast<std::uint8_t>(point.values[i]));
            else
                satPut32(p, point.values[i]);
        }
    }
    return p;
}

std::vector<std::uint8_t> SatWeatherSim::versionPayload(std::uint32_t version, std::uint16_t year, std::uint8_t month,
                                                        std::uint8_t day)
{
    std::vector<std::uint8_t> p;
    satPut32(p, version);
    satPut16(p, year);
    p.push_back(month);
    p.push_back(day);
    return p;
}

std::vector<std::uint8_t> SatWeatherSim::radioStatusPayload(std::uint8_t state, std::uint8_t error, std::uint8_t bits,
                                                            const std::uint16_t counters[5], const std::string& id,
                                                            std::uint16_t serviceLevel, const std::string& firmware)
{
    std::vector<std::uint8_t> p{state, error, bits};
    for (int i = 0; i < 5; ++i) satPut16(p, counters[i]);
    satPutText(p, id);
    satPut16(p, serviceLevel);
    satPutText(p, firmware);
    return p;
}

// Each count byte and its loop stop at the same cap of 255, so a count always matches the entries
// after it.
std::vector<std::uint8_t> SatWeatherSim::inventoryPayload(const Inventory& inv)
{
    std::vector<std::uint8_t> p;
    satPut32(p, inv.receiverTime);
    p.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(inv.radar.size(), 255)));
    for (std::size_t i = 0; i < inv.radar.size() && i < 255; ++i) {
        satPut32(p, inv.radar[i].time);
        satPut32(p, inv.radar[i].key1);
        satPut32(p, inv.radar[i].key2);
        satPut16(p, inv.radar[i].key3);
    }
    p.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(inv.strikes.size(), 255)));
    for (std::size_t i = 0; i < inv.strikes.size() && i < 255; ++i) satPut32(p, inv.strikes[i]);
    satPut32(p, inv.metarTime);
    satPut32(p, inv.airmetTime);
    p.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(inv.winds.size(), 255)));
    for (std::size_t i = 0; i < inv.winds.size() && i < 255; ++i) {
        p.push_back(inv.winds[i].first);
        satPut32(p, inv.winds[i].second);
    }
    satPut32(p, inv.tfrTime);
    satPut32(p, inv.tafTime);
    return p;
}

// Pixel sizes are scaled to 65535 per 8000 m and clamped; 1000 m gives lround(8191.875) = 8192.
// Cells are packed two to a byte, high nibble first. A missing level, or the pad after an odd cell
// count, is 0.
std::vector<std::uint8_t> SatWeatherSim::radarPayload(const RadarFrameData& f)
{
    std::vector<std::uint8_t> p;
    const RadarEntry e = radarEntry(f);
    satPut32(p, f.time);
    satPut32(p, e.key1);
    satPut32(p, e.key2);
    satPut16(p, f.key);
    satPut16(p, static_cast<std::uint16_t>(std::clamp(std::lround(f.xMetres * 65535.0 / 8000.0), 0L, 65535L)));
    satPut16(p, static_cast<std::uint16_t>(std::clamp(std::lround(f.yMetres * 65535.0 / 8000.0), 0L, 65535L)));
    satPut16(p, f.columns);
    satPut16(p, f.rows);
    satPut16(p, static_cast<std::uint16_t>(f.referenceColumn));
    satPut16(p, static_cast<std::uint16_t>(f.referenceRow));
    const std::size_t cells = std::size_t{f.columns} * f.rows;
    for (std::size_t i = 0; i < cells; i += 2) {
        const std::uint8_t hi = i < f.levels.size() ? f.levels[i] & 0x0F : 0;
        const std::uint8_t lo = i + 1 < cells && i + 1 < f.levels.size() ? f.levels[i + 1] & 0x0F : 0;
        p.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return p;
}

SatWeatherSim::RadarEntry SatWeatherSim::radarEntry(const RadarFrameData& f)
{
    // The keys are the reference cell's latitude (pi / 2^32 radians a unit) and longitude (pi / 2^31),
    // both negated.
    RadarEntry e;
    e.time = f.time;
    // The pi factors cancel, so key1 is -lat * 2^32 / 180 and key2 is -lon * 2^31 / 180. These are
    // the same values satLatitude and satLongitude give for the negated angles; 45 degrees
    // latitude gives 0xC0000000.
    e.key1 = static_cast<std::uint32_t>(static_cast<std::int32_t>(
        std::lround(-f.latitudeDeg * kSatPi / 180.0 * 4294967296.0 / kSatPi)));
    e.key2 = static_cast<std::uint32_t>(static_cast<std::int32_t>(
        std::lround(-f.longitudeDeg * kSatPi / 180.0 * 2147483648.0 / kSatPi)));
    e.key3 = f.key;
    return e;
}

std::vector<std::uint8_t> SatWeatherSim::strikePayload(const StrikeSetData& set)
{
    std::vector<std::uint8_t> p;
    satPut32(p, set.time);
    satPut32(p, static_cast<std::uint32_t>(set.strikes.size()));
    for (const auto& [lat, lon] : set.strikes) {
        // Strike positions use the same negated scaling as the radar keys.
        satPut32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(-lat * 4294967296.0 / 180.0))));
        satPut32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(-lon * 4294967296.0 / 360.0))));
    }
    return p;
}

// Vertices are sent in arc seconds, so 35.5 degrees becomes 127800. The vertex count of each area
// is capped at 255, while the area count is a 16-bit value.
std::vector<std::uint8_t> SatWeatherSim::airmetPayload(std::uint32_t version, const std::vector<AirmetArea>& areas)
{
    std::vector<std::uint8_t> p;
    satPut32(p, version);
    satPut16(p, static_cast<std::uint16_t>(areas.size()));
    for (const AirmetArea& a : areas) {
        p.push_back(a.type);
        p.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(a.vertices.size(), 255)));
        for (std::size_t i = 0; i < a.vertices.size() && i < 255; ++i) {
            satPut32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(a.vertices[i].first * 3600.0))));
            satPut32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(a.vertices[i].second * 3600.0))));
        }
    }
    return p;
}

// Decodes the three frame types the display sends: status (4), request (3) and upload (1). Any
// other type, or a payload too short for its fields, returns false with out reset.
bool SatWeatherSim::decodeDisplayFrame(std::uint8_t type, const std::vector<std::uint8_t>& p, SatDisplayFrame& out)
{
    out = SatDisplayFrame{};
    out.type = type;
    switch (type) {
    case 4:
        if (p.size() < 19) return false;
        out.flags = p[0];
        out.time = satGet32(p, 1);
        // This is satLatitude's scale read back with the sign flipped; 0xC0000000 decodes to +45
        // degrees.
        out.latitudeDeg = static_cast<std::int32_t>(satGet32(p, 5)) * -180.0 / 4294967296.0;  // negated
        out.longitudeDeg = static_cast<std::int32_t>(satGet32(p, 9)) * -360.0 / 4294967296.0;
        // The track is a 16-bit fraction of a full turn, so 16384 decodes to pi/2 radians.
        out.trackRad = satGet16(p, 13) * 2.0 * kSatPi / 65536.0;
        out.queryRadius = satGet16(p, 15);
        out.radiusPixels = satGet16(p, 17);
        return true;
    case 3: {
        if (p.empty()) return false;
        const std::uint8_t flags = p[0];
        out.flags = flags;
        std::size_t at = 1;
        // Each list is a count byte followed by that many 32-bit times. The size check runs before
        // any read, so a short payload fails instead of reading past the end.
        const auto list = [&](std::vector<std::uint32_t>& v) {
            if (at >= p.size()) return false;
            const std::size_t n = p[at++];
            if (p.size() - at < n * 4) return false;
            for (std::size_t i = 0; i < n; ++i, at += 4) v.push_back(satGet32(p, at));
            return true;
        };
        if ((flags & 0x01) && !list(out.radarTimes)) return false;
        if ((flags & 0x02) && !list(out.strikeTimes)) return false;
        out.metar = flags & 0x04;
        out.airmet = flags & 0x08;
        if (flags & 0x10) {
            if (at >= p.size()) return false;
            const std::size_t n = p[at++];
            if (p.size() - at < n) return false;
            out.windLevels.assign(p.begin() + static_cast<std::ptrdiff_t>(at), p.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        out.tfr = flags & 0x20;
        out.taf = flags & 0x40;
        return true;
    }
    case 1:
        if (p.empty()) return false;
        out.uploadState = p[0];
        // In state 1 the 32-bit field holds the image size, which handleDisplayFrame uses as a
        // size. In state 2 it is the block number, and the rest of the payload after the first
        // five bytes is the block's data.
        if ((p[0] == 1 || p[0] == 2) && p.size() >= 5) out.blockNumber = satGet32(p, 1);
        if (p[0] == 2) {
            if (p.size() < 5) return false;
            out.blockBytes = p.size() - 5;
        }
        return true;
    default:
        return false;
    }
}

std::string SatDisplayFrame::text() const
{
    char line[256];
    // Any frame that is not type 4 or type 3 is printed as an upload frame.
    if (type == 4) {
        std::snprintf(line, sizeof line, "status flags %02X time %u lat %.5f lon %.5f track %.3f query %u radius %u",
                      flags, time, latitudeDeg, longitudeDeg, trackRad, queryRadius, radiusPixels);
        return line;
    }
    if (type == 3) {
        std::string s = "request radar " + std::to_string(radarTimes.size()) + " strikes " +
                        std::to_string(strikeTimes.size()) + " winds " + std::to_string(windLevels.size());
        if (metar) s += " METAR";
        if (airmet) s += " AIRMET";
        if (tfr) s += " TFR";
        if (taf) s += " TAF";
        return s;
    }
    std::snprintf(line, sizeof line, "upload %u block %u bytes %zu", uploadState, blockNumber, blockBytes);
    return line;
}

// ---- products ----------------------------------------------------------------------------------------

std::vector<SatWindsRecord> SatWeatherSim::windRecords() const
{
    // The position is copied under the lock, and the grids are built without it. Each configured
    // level gives one record.
    double lat = 0.0, lon = 0.0;
    {
        std::lock_guard lock(mutex_);
        lat = latitude_;
        lon = longitude_;
    }
    std::vector<SatWindsRecord> out;
    const std::uint16_t c = config_.windColumns, r = config_.windRows;
    for (std::uint8_t level : config_.windLevels) {
        SatWindsRecord w;
        w.time = config_.productTime;
        w.attribute = 1;
        w.level = level;
        // A grid 40 km a cell, its first point south-west of the flight.
        w.firstLatitude = static_cast<std::int32_t>(std::lround((lat - 0.18 * r) * 1000.0));
        const double firstLon = lon - 0.24 * c;
        w.firstLongitude = static_cast<std::int32_t>(std::lround((firstLon < 0 ? firstLon + 360.0 : firstLon) * 1000.0));
        w.tangentLatitude = 25000;
        w.orientationLongitude = 265000;  // 95 W
        w.spacing = 40635;
        w.secondSpacing = 40635;
        w.columns = c;
        w.rows = r;
        for (int y = 0; y < r; ++y) {
            for (int x = 0; x < c; ++x) {
                w.east.push_back(static_cast<std::int8_t>(10 + level + x % 7));
                w.north.push_back(static_cast<std::int8_t>(-5 - level / 2 + y % 5));
            }
        }
        out.push_back(std::move(w));
    }
    return out;
}

void SatWeatherSim::buildTfrSet()
{
    // The TFR set is rebuilt from scratch. Index 1 gets an empty name, odd indices are SECURITY
    // with flags 0x9 and even ones are VIP with 0x6, and indices divisible by 3 have a zero fourth
    // time.
    tfrs_.clear();
    for (unsigned i = 0; i < config_.tfrCount; ++i) {
        SatTfr t;
        t.id = 9000 - 100 * i;  // ID order is the reverse of the index order
        t.identifier = "FDC 6/" + std::to_string(1000 + i);
        t.name = i == 1 ? "" : "SIM AREA " + std::to_string(i);
        t.type = i % 2 ? "SECURITY" : "VIP";
        t.flags = i % 2 ? 0x9 : 0x6;
        t.lower = 0;
        t.upper = 3000 + 1000 * static_cast<std::int32_t>(i);
        t.times[0] = config_.productTime - 86400;
        t.times[1] = config_.productTime - 3600;
        t.times[2] = config_.productTime;
        t.times[3] = i % 3 == 0 ? 0 : config_.productTime + 7200;
        t.outlineWidth = 2;
        t.outlineColour = 0x0000FF;
        t.outlineStyle = static_cast<std::uint8_t>(i % 3);
        t.fillColour = 0x000080;
        for (int k = 0; k < 8; ++k) t.pattern[k] = static_cast<std::uint8_t>(k % 2 ? 0xAA : 0x55);
        // Latitudes are spread 0.1 degree apart and centred on the flight. The longitude offset is
        // -0.15, 0 or +0.15 depending on i % 3, which also picks the shape.
        const double lat = latitude_ + 0.1 * (static_cast<double>(i) - config_.tfrCount / 2.0);
        const double lon = longitude_ + 0.15 * ((i % 3) - 1.0);
        switch (i % 3) {
        case 0:  // a circle of 3 nm
            t.points.push_back({0x00, {satLatitude(lat), satLongitude(lon), 3u * 65536u}});
            break;
        case 1:  // a square
            for (int k = 0; k < 4; ++k) {
                // Corners in order: (+0.05, -0.05), (-0.05, -0.05), (-0.05, +0.05), (+0.05, +0.05)
                // in latitude and longitude.
                const double dlat = (k == 0 || k == 3) ? 0.05 : -0.05;
                const double dlon = (k < 2) ? -0.05 : 0.05;
                t.points.push_back({0x08, {satLatitude(lat + dlat), satLongitude(lon + dlon)}});
            }
            break;
        default:  // an arc and two vertices
            // 0x05 is kind 1, so the leading 1 goes out as one byte, followed by the centre and a
            // point 0.05 degree north of it.
            t.points.push_back({0x05, {1, satLatitude(lat), satLongitude(lon), satLatitude(lat + 0.05), satLongitude(lon)}});
            t.points.push_back({0x08, {satLatitude(lat), satLongitude(lon + 0.05)}});
            t.points.push_back({0x08, {satLatitude(lat), satLongitude(lon)}});
            break;
        }
        tfrs_.push_back(std::move(t));
    }
    // Sorting by ID reverses the build order. With three TFRs the IDs 9000, 8900 and 8800 end up
    // as index 2, then 1, then 0, which are the indices sent in TFR frames.
    std::sort(tfrs_.begin(), tfrs_.end(), [](const SatTfr& a, const SatTfr& b) { return a.id < b.id; });
}

void SatWeatherSim::buildAirmets()
{
    const double lat = latitude_, lon = longitude_;
    airmets_.clear();
    // A type 1 polygon to the west of the flight, a type 1 area of one vertex, a type 2 polygon.
    airmets_.push_back({1, {{lat + 0.3, lon - 0.6}, {lat + 0.4, lon - 0.2}, {lat - 0.1, lon - 0.1}, {lat - 0.3, lon - 0.5}}});
    airmets_.push_back({1, {{lat - 0.2, lon + 0.3}}});
    airmets_.push_back({2, {{lat + 0.5, lon + 0.2}, {lat + 0.6, lon + 0.6}, {lat + 0.2, lon + 0.5}}});
    // The AIRMET version is the configured product time, which the inventory reports as
    // airmetTime.
    airmetVersion_ = config_.productTime;
}

std::pair<double, double> SatWeatherSim::stormCentre() const
{
    std::lock_guard lock(mutex_);
    // About 8 nm ahead of the flight, a little right of its track, and drifting east a little each
    // frame: it moves with the flight and across its path.
    const double a = (trackDeg_ + 15.0) * kSatPi / 180.0;
    // 8/60 degree is 8 nm of latitude. The east offset is divided by cos(latitude) to turn it into
    // degrees of longitude. The drift grows by 0.004 degree per cycle and falls back to zero every
    // 50 cycles.
    const double ahead = 8.0 / 60.0;
    return {latitude_ + ahead * std::cos(a),
            longitude_ + ahead * std::sin(a) / std::cos(latitude_ * kSatPi / 180.0) + 0.004 * (weatherCycles_ % 50)};
}

void SatWeatherSim::advanceWeather()
{
    // stormCentre takes mutex_ itself, so it is called before this function locks. The frame time
    // uses the cycle count from before the increment, so the first frame is stamped productTime.
    const auto [lat, lon] = stormCentre();
    RadarFrameData f;
    StrikeSetData strikes;
    {
        std::lock_guard lock(mutex_);
        f.time = config_.productTime + config_.frameStep * weatherCycles_;
        ++weatherCycles_;
    }
    f.latitudeDeg = lat;
    f.longitudeDeg = lon;
    f.key = 1;
    f.xMetres = f.yMetres = config_.pixelMetres;
    f.columns = f.rows = config_.frameSide;
    f.referenceColumn = static_cast<std::int16_t>(f.columns / 2);
    f.referenceRow = static_cast<std::int16_t>(f.rows / 2);
    f.levels.assign(std::size_t{f.columns} * f.rows, 0);
    // Levels fall from 7 at the core by one every 1.5 cells; an elongated cell so rotation shows.
    for (int y = 0; y < f.rows; ++y) {
        for (int x = 0; x < f.columns; ++x) {
            // Dividing dx by 1.6 stretches the cell sideways. For example, d = 3 gives level 7 - 2
            // = 5, and cells at d of 10.5 or more stay 0.
            const double dx = (x - f.referenceColumn) / 1.6, dy = y - f.referenceRow;
            const double d = std::sqrt(dx * dx + dy * dy);
            const int level = 7 - static_cast<int>(d / 1.5);
            if (level > 0) f.levels[static_cast<std::size_t>(y) * f.columns + x] = static_cast<std::uint8_t>(level);
        }
    }
    strikes.time = f.time;
    const double cellDeg = config_.pixelMetres / 111320.0;
    // The generator is seeded from the frame time, so the same time always gives the same strikes.
    // Each strike takes an angle of 0 to 6.282 radians and a distance of up to six cells, with
    // both values converted to degrees.
    std::uint32_t r = f.time * 2654435761u;
    for (unsigned i = 0; i < config_.strikesPerSet; ++i) {
        r = r * 1103515245u + 12345u;
        const double a = (r >> 8) % 6283 / 1000.0;
        r = r * 1103515245u + 12345u;
        const double d = ((r >> 8) % 1000) / 1000.0 * 6.0 * cellDeg;
        strikes.strikes.emplace_back(lat + d * std::sin(a), lon + d * std::cos(a) / std::cos(lat * kSatPi / 180.0));
    }
    // The lock is held to the end. Only the newest five radar frames and strike sets are kept.
    std::lock_guard lock(mutex_);
    radar_.push_back(std::move(f));
    if (radar_.size() > 5) radar_.erase(radar_.begin());
    strikes_.push_back(std::move(strikes));
    if (strikes_.size() > 5) strikes_.erase(strikes_.begin());
}

std::vector<SatWeatherSim::RadarFrameData> SatWeatherSim::radarFrames() const
{
    std::lock_guard lock(mutex_);
    return radar_;
}

std::vector<SatWeatherSim::StrikeSetData> SatWeatherSim::strikeSets() const
{
    std::lock_guard lock(mutex_);
    return strikes_;
}

std::vector<SatWeatherSim::AirmetArea> SatWeatherSim::airmets() const
{
    std::lock_guard lock(mutex_);
    return airmets_;
}

std::uint32_t SatWeatherSim::airmetVersion() const
{
    std::lock_guard lock(mutex_);
    return airmetVersion_;
}

SatWeatherSim::Inventory SatWeatherSim::inventory() const
{
    Inventory inv;
    // receiverTime moves one second ahead for each completed cycle. windRecords locks mutex_
    // itself, so it runs before this lock is taken. Without weather, the radar, strike and AIRMET
    // fields stay empty or zero.
    inv.receiverTime = config_.productTime + cycles_.load() + 1;
    for (const SatWindsRecord& r : windRecords()) inv.winds.emplace_back(r.level, r.time);
    std::lock_guard lock(mutex_);
    inv.tfrTime = tfrTime_;
    if (config_.weather) {
        for (const RadarFrameData& f : radar_) inv.radar.push_back(radarEntry(f));
        for (const StrikeSetData& s : strikes_) inv.strikes.push_back(s.time);
        inv.airmetTime = airmetVersion_;
    }
    return inv;
}

std::vector<SatTfr> SatWeatherSim::tfrSet() const
{
    std::lock_guard lock(mutex_);
    return tfrs_;
}

std::uint32_t SatWeatherSim::tfrSetTime() const
{
    std::lock_guard lock(mutex_);
    return tfrTime_;
}

// ---- sending -------------------------------------------------------------------------------------------

void SatWeatherSim::injectFault(SatWeatherSimFault fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

void SatWeatherSim::splitNextFrame(std::vector<std::size_t> positions)
{
    std::lock_guard lock(mutex_);
    // The positions are used by the next sendFrame only, which swaps them out. A newer call
    // replaces positions not yet used.
    splits_ = std::move(positions);
}

void SatWeatherSim::write(const std::vector<std::uint8_t>& bytes, std::vector<std::size_t> splits)
{
    // Splits are sorted, and any at or before the last cut or past the end is skipped. For 10
    // bytes with splits {7, 3, 3, 12}, the writes are [0,3), [3,7) and [7,10). writeMutex_ keeps
    // the pieces of one frame together when both threads send.
    std::sort(splits.begin(), splits.end());
    std::lock_guard w(writeMutex_);
    std::size_t from = 0;
    for (std::size_t at : splits) {
        if (at <= from || at >= bytes.size()) continue;
        link_->write({bytes.data() + from, at - from});
        from = at;
    }
    if (from < bytes.size()) link_->write({bytes.data() + from, bytes.size() - from});
    std::lock_guard lock(mutex_);
    sent_.insert(sent_.end(), bytes.begin(), bytes.end());
    sentCount_ += bytes.size();
    // sent_ keeps only the newest keptSentBytes bytes, while sentCount_ counts every byte ever
    // written.
    if (sent_.size() > config_.keptSentBytes)
        sent_.erase(sent_.begin(), sent_.begin() + static_cast<std::ptrdiff_t>(sent_.size() - config_.keptSentBytes));
}

void SatWeatherSim::sendBytes(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& splits)
{
    write(bytes, splits);
}

void SatWeatherSim::sendFrame(std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
    // Every pending fault except PointKind3 is taken for this frame, along with the pending
    // splits. Faults are applied in the order they were injected.
    std::vector<SatWeatherSimFault> faults;
    std::vector<std::size_t> splits;
    {
        std::lock_guard lock(mutex_);
        // A point of kind 3 is a TFR fault: it waits for a TFR frame.
        for (auto it = faults_.begin(); it != faults_.end();) {
            if (*it == SatWeatherSimFault::PointKind3) {
                ++it;
                continue;
            }
            faults.push_back(*it);
            it = faults_.erase(it);
        }
        splits.swap(splits_);
    }
    std::vector<std::uint8_t> bytes = frame(type, payload);
    for (SatWeatherSimFault f : faults) {
        switch (f) {
        case SatWeatherSimFault::BadCrc: {
            // The last CRC byte (escaped or not) changed by one bit, kept off the flag and escape.
            std::uint8_t& last = bytes.back();
            // The byte flipped is the wire byte; if the CRC ended in an escape pair, for example
            // 7D 5E, the 5E becomes 5F and the decoded byte changes from 0x7E to 0x7F.
            last ^= 0x01;
            if (last == 0x7E || last == 0x7D) last ^= 0x03;
            break;
        }
        case SatWeatherSimFault::FlagInPayload: {
            // The flag goes into the middle of the payload, counted from the unescaped header
            // size, and is kept before the last byte. A receiver that restarts on every flag, as
            // decodeReceived does, loses this frame's start.
            const std::size_t at = std::min<std::size_t>(6 + payload.size() / 2, bytes.size() - 1);
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), 0x7E);
            break;
        }
        case SatWeatherSimFault::ZeroLength: {
            // Puts a zero-length frame of the same type in front. Its check bytes are the fixed 12
            // 34 56 78, not a crc32 of the five bytes before them.
            std::vector<std::uint8_t> empty{0x7E, type, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
            bytes.insert(bytes.begin(), empty.begin(), empty.end());
            break;
        }
        case SatWeatherSimFault::SplitAfterEscape: {
            // The search starts after the opening flag. The split point falls just after the first
            // escape byte, so the escape byte and the byte it escapes go out in separate writes.
            const auto it = std::find(bytes.begin() + 1, bytes.end(), 0x7D);
            if (it != bytes.end()) splits.push_back(static_cast<std::size_t>(it - bytes.begin()) + 1);
            break;
        }
        case SatWeatherSimFault::PointKind3: break;
        }
    }
    write(bytes, std::move(splits));
}

void SatWeatherSim::sendWinds()
{
    for (const SatWindsRecord& r : windRecords()) sendFrame(9, windsPayload(r));
}

// The set is shuffled with a Fisher-Yates pass driven by rng_, all under the lock. A pending
// PointKind3 fault is used up here and applies only to the first TFR sent. Each frame carries the
// set size and the TFR's index in the sorted set. The return value is the order the indices were
// sent in.
std::vector<std::uint16_t> SatWeatherSim::sendTfrSet()
{
    std::vector<SatTfr> set;
    std::uint32_t time = 0;
    std::vector<std::uint16_t> order;
    bool kind3 = false;
    {
        std::lock_guard lock(mutex_);
        set = tfrs_;
        time = tfrTime_;
        for (std::size_t i = 0; i < set.size(); ++i) order.push_back(static_cast<std::uint16_t>(i));
        for (std::size_t i = order.size(); i > 1; --i) {
            rng_ = rng_ * 1103515245u + 12345u;
            std::swap(order[i - 1], order[(rng_ >> 8) % i]);
        }
        const auto it = std::find(faults_.begin(), faults_.end(), SatWeatherSimFault::PointKind3);
        if (it != faults_.end()) {
            faults_.erase(it);
            kind3 = true;
        }
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        SatTfr t = set[order[k]];
        if (kind3 && k == 0 && !t.points.empty()) t.points.front().kindByte = 0x0C;
        sendFrame(10, tfrPayload(time, static_cast<std::uint16_t>(set.size()), order[k], t));
    }
    return order;
}

void SatWeatherSim::sendCycle()
{
    // n is the number of the cycle being sent. cycles_ is stored only at the end, so anything read
    // during the cycle, such as the inventory, still sees the previous count.
    const std::uint32_t n = cycles_.load() + 1;
    if (config_.changeEvery && n % config_.changeEvery == 0) {
        std::lock_guard lock(mutex_);
        // The newer set is dated by the time that passed since the last one.
        tfrTime_ += std::max<std::uint32_t>(1u, config_.changeEvery * config_.periodMs / 1000u);
        if (!tfrs_.empty()) tfrs_[n % tfrs_.size()].times[1] = tfrTime_;
    }
    sendFrame(0, versionPayload(0x00010203, 2026, 12, 1));
    const std::uint16_t counters[5] = {40, 62, 58, static_cast<std::uint16_t>(n), 0};
    sendFrame(4, radioStatusPayload(6, 0, 0x0F, counters, "SIMRADIO01", 3, "FW 1.0"));
    // Cycle 1 uses the radar frame the constructor built. Each cycle sends the frames in a fixed
    // order: version (0), radio status (4), inventory (2), winds (9) and the TFR set (10).
    if (config_.weather && n > 1) advanceWeather();
    sendInventory();
    sendWinds();
    sendTfrSet();
    cycles_.store(n);
}

void SatWeatherSim::sendInventory()
{
    sendFrame(2, inventoryPayload(inventory()));
}

void SatWeatherSim::answerRequest(const SatDisplayFrame& q)
{
    // Payloads are built under the lock and sent after it is released, since sendFrame locks
    // mutex_ itself. Requested times with no matching product are skipped.
    std::vector<std::vector<std::uint8_t>> payloads;
    std::vector<std::uint8_t> types;
    {
        std::lock_guard lock(mutex_);
        for (std::uint32_t t : q.radarTimes)
            for (const RadarFrameData& f : radar_)
                if (f.time == t) {
                    types.push_back(5);
                    payloads.push_back(radarPayload(f));
                }
        for (std::uint32_t t : q.strikeTimes)
            for (const StrikeSetData& s : strikes_)
                if (s.time == t) {
                    types.push_back(6);
                    payloads.push_back(strikePayload(s));
                }
        if (q.airmet) {
            types.push_back(8);
            payloads.push_back(airmetPayload(airmetVersion_, airmets_));
        }
    }
    for (std::size_t i = 0; i < types.size(); ++i) sendFrame(types[i], payloads[i]);
    if (!q.windLevels.empty())
        for (const SatWindsRecord& r : windRecords())
            if (std::find(q.windLevels.begin(), q.windLevels.end(), r.level) != q.windLevels.end())
                sendFrame(9, windsPayload(r));
    if (q.tfr) sendTfrSet();
}

void SatWeatherSim::sendUploadStatus(std::uint8_t state, const std::vector<std::uint8_t>& extra)
{
    std::vector<std::uint8_t> p{state};
    p.insert(p.end(), extra.begin(), extra.end());
    sendFrame(1, p);
}

void SatWeatherSim::sendResendList(const std::vector<std::uint32_t>& blocks)
{
    // State 2 followed by a count byte capped at 255, then the block numbers as 32-bit values.
    std::vector<std::uint8_t> p{2, static_cast<std::uint8_t>(std::min<std::size_t>(blocks.size(), 255))};
    for (std::size_t i = 0; i < blocks.size() && i < 255; ++i) satPut32(p, blocks[i]);
    sendFrame(1, p);
}

void SatWeatherSim::setUploadNeverReady(bool never)
{
    std::lock_guard lock(mutex_);
    uploadNeverReady_ = never;
}

std::vector<std::uint8_t> SatWeatherSim::uploadImage() const
{
    std::lock_guard lock(mutex_);
    return uploadImage_;
}

std::uint32_t SatWeatherSim::uploadBlocksReceived() const
{
    std::lock_guard lock(mutex_);
    return uploadBlocks_;
}

std::vector<SatDisplayFrame> SatWeatherSim::displayLog() const
{
    std::lock_guard lock(mutex_);
    return {displayLog_.begin(), displayLog_.end()};
}

// Under mutex_: the upload image is kept here; answers are queued for the reader to send unlocked.
void SatWeatherSim::handleDisplayFrame(const SatDisplayFrame& f, const std::vector<std::uint8_t>& payload,
                                       std::vector<SatDisplayFrame>& toAnswer)
{
    // Requests are queued whole for answerRequest. Other frame types besides 1 and 3 are logged
    // but get no answer.
    if (f.type != 1) {
        if (f.type == 3) toAnswer.push_back(f);
        return;
    }
    SatDisplayFrame answer;
    answer.type = 1;
    switch (f.uploadState) {
    case 0:  // cancel: acknowledged
        answer.uploadState = 0;
        toAnswer.push_back(answer);
        break;
    case 1:  // start with the size
        // blockNumber carries the image size in bytes here. The image is zero-filled and the block
        // count reset. With uploadNeverReady_ set, the start is never acknowledged.
        uploadImage_.assign(f.blockNumber, 0);
        uploadBlocks_ = 0;
        if (!uploadNeverReady_) {
            answer.uploadState = 1;
            toAnswer.push_back(answer);
        }
        break;
    case 2: {
        // Blocks are 4096 bytes. Bytes beyond the image size are dropped. payload[5 + i] skips the
        // state byte and the block number, matching how decodeDisplayFrame counted blockBytes.
        // Every block frame adds to the count, repeated blocks included.
        const std::uint64_t at = std::uint64_t{f.blockNumber} * 4096u;
        for (std::size_t i = 0; i < f.blockBytes && at + i < uploadImage_.size(); ++i)
            uploadImage_[static_cast<std::size_t>(at + i)] = payload[5 + i];
        ++uploadBlocks_;
        break;
    }
    case 3:  // end of data
        // Needs at least ceil(size / 4096) blocks; a 10000-byte image needs 3.
        if (config_.uploadAutoFinish && uploadBlocks_ >= (uploadImage_.size() + 4095) / 4096) {
            answer.uploadState = 3;
            toAnswer.push_back(answer);
        }
        break;
    default:
        break;
    }
}

void SatWeatherSim::senderLoop()
{
    while (running_.load() && !link_->stopped()) {
        {
            // The flight is moved to the start time plus the simulated seconds of the cycles done
            // so far, before the cycle that uses the position.
            const FlightState s = flight_->advanceTo(config_.startSeconds + cycles_.load() * config_.periodMs / 1000.0);
            std::lock_guard lock(mutex_);
            latitude_ = s.latitudeDeg;
            longitude_ = s.longitudeDeg;
            trackDeg_ = s.trackDeg;
        }
        sendCycle();
        // Sleeping in 20-unit steps lets the destructor's stop take effect without waiting out a
        // whole period.
        for (std::uint32_t waited = 0; waited < config_.periodMs && running_.load(); waited += 20) host::sleep(20);
    }
}

// ---- what the display sends ----------------------------------------------------------------------------

void SatWeatherSim::readerLoop()
{
    std::uint8_t buffer[256];
    while (running_.load() && !link_->stopped()) {
        // Decoding and upload handling run under mutex_. Answers are sent only after the lock is
        // released, because answerRequest and sendUploadStatus lock it themselves.
        const std::size_t n = link_->read(buffer, 50);
        if (n == 0) continue;
        std::vector<SatDisplayFrame> toAnswer;
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < n; ++i) {
                decodeReceived(buffer[i]);
                if (!rxFrame_) continue;
                rxFrame_ = false;
                SatDisplayFrame f;
                // A frame with a good CRC whose content does not decode is neither logged nor
                // answered.
                if (!decodeDisplayFrame(rxType_, rxPayload_, f)) continue;
                displayLog_.push_back(f);
                while (displayLog_.size() > config_.keptDisplayFrames) displayLog_.pop_front();
                handleDisplayFrame(f, rxPayload_, toAnswer);
            }
        }
        for (const SatDisplayFrame& f : toAnswer) {
            if (f.type == 3) answerRequest(f);
            else sendUploadStatus(f.uploadState);
        }
    }
}

void SatWeatherSim::decodeReceived(std::uint8_t byte)
{
    // A flag always starts a new frame and throws away any partial one. Bytes arriving before the
    // first flag are ignored.
    if (byte == 0x7E) {
        rxState_ = 1;
        rxEscape_ = false;
        rxBytes_.clear();
        return;
    }
    if (rxState_ == 0) return;
    if (!rxEscape_ && byte == 0x7D) {
        rxEscape_ = true;
        return;
    }
    if (rxEscape_) byte ^= 0x20;
    rxEscape_ = false;
    rxBytes_.push_back(byte);
    // The first five bytes are the type and the big-endian length. For length 3, the frame is
    // complete after 12 decoded bytes.
    if (rxBytes_.size() < 5) return;
    const std::uint32_t length = (static_cast<std::uint32_t>(rxBytes_[1]) << 24) | (rxBytes_[2] << 16) |
                                 (rxBytes_[3] << 8) | rxBytes_[4];
    // A length above 65536 abandons the frame and counts it as bad. Bytes after it are then
    // ignored until the next flag.
    if (length > 65536) {
        rxState_ = 0;
        badFrames_.fetch_add(1);
        return;
    }
    if (rxBytes_.size() < 5 + static_cast<std::size_t>(length) + 4) return;
    const std::size_t body = 5 + length;
    const std::uint32_t crc = (static_cast<std::uint32_t>(rxBytes_[body]) << 24) | (rxBytes_[body + 1] << 16) |
                              (rxBytes_[body + 2] << 8) | rxBytes_[body + 3];
    // The CRC is checked over the type, length and payload, as frame() builds it. rxFrame_ stays
    // set until readerLoop takes the frame.
    if (crc == crc32(rxBytes_.data(), body)) {
        rxFrame_ = true;
        rxType_ = rxBytes_[0];
        rxPayload_.assign(rxBytes_.begin() + 5, rxBytes_.begin() + static_cast<std::ptrdiff_t>(body));
    } else {
        badFrames_.fetch_add(1);
    }
    rxState_ = 0;
    rxBytes_.clear();
}

std::vector<std::uint8_t> SatWeatherSim::sentBytes() const
{
    std::lock_guard lock(mutex_);
    return {sent_.begin(), sent_.end()};
}

std::uint64_t SatWeatherSim::sentByteCount() const
{
    std::lock_guard lock(mutex_);
    return sentCount_;
}

}  // namespace sim
