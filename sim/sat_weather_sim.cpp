#include "sim/sat_weather_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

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

void satPutText(std::vector<std::uint8_t>& out, const std::string& text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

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
std::uint32_t satLongitude(double deg)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(deg * 4294967296.0 / 360.0)));
}

}  // namespace

SatWeatherSim::SatWeatherSim(std::unique_ptr<SimLink> link, SatWeatherSimConfig config)
    : link_(std::move(link)), config_(std::move(config)), flight_(config_.flight)
{
    if (!flight_) flight_ = std::make_shared<ScriptedFlight>();
    const FlightState s = flight_->advanceTo(config_.startSeconds);
    latitude_ = s.latitudeDeg;
    longitude_ = s.longitudeDeg;
    rng_ = config_.seed ? config_.seed : 1;
    tfrTime_ = config_.productTime;
    buildTfrSet();
    reader_.start("SatWeatherSim::reader", [this] { readerLoop(); });
    if (config_.periodMs) sender_.start("SatWeatherSim::sender", [this] { senderLoop(); });
}

SatWeatherSim::~SatWeatherSim()
{
    running_.store(false);
    if (sender_.started()) sender_.wait();
    if (reader_.started()) reader_.wait();
}

// ---- builders ----------------------------------------------------------------------------------------

std::uint32_t SatWeatherSim::crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc)
{
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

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

// ---- products ----------------------------------------------------------------------------------------

std::vector<SatWindsRecord> SatWeatherSim::windRecords() const
{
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
        const double lat = latitude_ + 0.1 * (static_cast<double>(i) - config_.tfrCount / 2.0);
        const double lon = longitude_ + 0.15 * ((i % 3) - 1.0);
        switch (i % 3) {
        case 0:  // a circle of 3 nm
            t.points.push_back({0x00, {satLatitude(lat), satLongitude(lon), 3u * 65536u}});
            break;
        case 1:  // a square
            for (int k = 0; k < 4; ++k) {
                const double dlat = (k == 0 || k == 3) ? 0.05 : -0.05;
                const double dlon = (k < 2) ? -0.05 : 0.05;
                t.points.push_back({0x08, {satLatitude(lat + dlat), satLongitude(lon + dlon)}});
            }
            break;
        default:  // an arc and two vertices
            t.points.push_back({0x05, {1, satLatitude(lat), satLongitude(lon), satLatitude(lat + 0.05), satLongitude(lon)}});
            t.points.push_back({0x08, {satLatitude(lat), satLongitude(lon + 0.05)}});
            t.points.push_back({0x08, {satLatitude(lat), satLongitude(lon)}});
            break;
        }
        tfrs_.push_back(std::move(t));
    }
    std::sort(tfrs_.begin(), tfrs_.end(), [](const SatTfr& a, const SatTfr& b) { return a.id < b.id; });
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
    splits_ = std::move(positions);
}

void SatWeatherSim::write(const std::vector<std::uint8_t>& bytes, std::vector<std::size_t> splits)
{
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
}

void SatWeatherSim::sendBytes(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& splits)
{
    write(bytes, splits);
}

void SatWeatherSim::sendFrame(std::uint8_t type, const std::vector<std::uint8_t>& payload)
{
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
            last ^= 0x01;
            if (last == 0x7E || last == 0x7D) last ^= 0x03;
            break;
        }
        case SatWeatherSimFault::FlagInPayload: {
            const std::size_t at = std::min<std::size_t>(6 + payload.size() / 2, bytes.size() - 1);
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), 0x7E);
            break;
        }
        case SatWeatherSimFault::ZeroLength: {
            std::vector<std::uint8_t> empty{0x7E, type, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
            bytes.insert(bytes.begin(), empty.begin(), empty.end());
            break;
        }
        case SatWeatherSimFault::SplitAfterEscape: {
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
    const std::uint32_t n = cycles_.load() + 1;
    if (config_.changeEvery && n % config_.changeEvery == 0) {
        std::lock_guard lock(mutex_);
        tfrTime_ += 60;
        if (!tfrs_.empty()) tfrs_[n % tfrs_.size()].times[1] = tfrTime_;
    }
    sendFrame(0, versionPayload(0x00010203, 2026, 12, 1));
    const std::uint16_t counters[5] = {40, 62, 58, static_cast<std::uint16_t>(n), 0};
    sendFrame(4, radioStatusPayload(6, 0, 0x0F, counters, "SIMRADIO01", 3, "FW 1.0"));
    Inventory inv;
    inv.receiverTime = config_.productTime + n;
    for (const SatWindsRecord& r : windRecords()) inv.winds.emplace_back(r.level, r.time);
    inv.tfrTime = tfrSetTime();
    sendFrame(2, inventoryPayload(inv));
    sendWinds();
    sendTfrSet();
    cycles_.store(n);
}

void SatWeatherSim::senderLoop()
{
    while (running_.load() && !link_->stopped()) {
        {
            const FlightState s = flight_->advanceTo(config_.startSeconds + cycles_.load() * config_.periodMs / 1000.0);
            std::lock_guard lock(mutex_);
            latitude_ = s.latitudeDeg;
            longitude_ = s.longitudeDeg;
        }
        sendCycle();
        for (std::uint32_t waited = 0; waited < config_.periodMs && running_.load(); waited += 20) host::sleep(20);
    }
}

// ---- what the display sends ----------------------------------------------------------------------------

void SatWeatherSim::readerLoop()
{
    std::uint8_t buffer[256];
    while (running_.load() && !link_->stopped()) {
        const std::size_t n = link_->read(buffer, 50);
        if (n == 0) continue;
        std::lock_guard lock(mutex_);
        received_.insert(received_.end(), buffer, buffer + n);
        for (std::size_t i = 0; i < n; ++i) decodeReceived(buffer[i]);
    }
}

void SatWeatherSim::decodeReceived(std::uint8_t byte)
{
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
    if (rxBytes_.size() < 5) return;
    const std::uint32_t length = (static_cast<std::uint32_t>(rxBytes_[1]) << 24) | (rxBytes_[2] << 16) |
                                 (rxBytes_[3] << 8) | rxBytes_[4];
    if (length > 65536) {
        rxState_ = 0;
        badFrames_.fetch_add(1);
        return;
    }
    if (rxBytes_.size() < 5 + static_cast<std::size_t>(length) + 4) return;
    const std::size_t body = 5 + length;
    const std::uint32_t crc = (static_cast<std::uint32_t>(rxBytes_[body]) << 24) | (rxBytes_[body + 1] << 16) |
                              (rxBytes_[body + 2] << 8) | rxBytes_[body + 3];
    if (crc == crc32(rxBytes_.data(), body))
        frames_.emplace_back(rxBytes_[0], std::vector<std::uint8_t>(rxBytes_.begin() + 5, rxBytes_.begin() + body));
    else
        badFrames_.fetch_add(1);
    rxState_ = 0;
    rxBytes_.clear();
}

std::vector<std::uint8_t> SatWeatherSim::sentBytes() const
{
    std::lock_guard lock(mutex_);
    return sent_;
}

std::vector<std::uint8_t> SatWeatherSim::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> SatWeatherSim::receivedFrames() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}

}  // namespace sim
