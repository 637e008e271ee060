/*
 * Simulates a transponder's traffic output on a serial link. A sender thread, started by the
 * constructor and stopped by the destructor, advances a flight source and the traffic scene once
 * per period. It turns the scene into at most 30 relative targets with relativeTargets, lays them
 * out with trafficData and wraps them with frame. injectFault queues malformed byte runs under
 * mutex_, and the sender writes them ahead of its next message; lastTargets returns the targets
 * the sender stored under the same mutex.
 */
#include "sim/gtx330_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr std::uint8_t kDleByte = 0x10;
constexpr std::uint8_t kEtxByte = 0x03;

}  // namespace

std::vector<std::uint8_t> Gtx330Sim::frame(std::uint8_t id, const std::vector<std::uint8_t>& data)
{
    // The sum byte is chosen so that id, data and sum add to zero modulo 256; for id 140 and data
    // {1, 2, 3} the sum is 146, so 110 is appended.
    std::uint32_t sum = id;
    for (std::uint8_t b : data) sum += b;
    std::vector<std::uint8_t> body = data;
    body.push_back(static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF));
    // Only the data and the sum byte are stuffed; the id follows the opening DLE unchanged.
    std::vector<std::uint8_t> out = {kDleByte, id};
    for (std::uint8_t b : body) {
        out.push_back(b);
        if (b == kDleByte) out.push_back(kDleByte);
    }
    out.push_back(kDleByte);
    out.push_back(kEtxByte);
    return out;
}

std::vector<std::uint8_t> Gtx330Sim::trafficData(std::uint8_t status, std::uint8_t age,
                                                 const std::vector<Gtx330SimTarget>& targets)
{
    // Eight header bytes: 0, status, age, the target count, then four zeros, followed by eight
    // bytes per target.
    std::vector<std::uint8_t> d = {0, status, age, static_cast<std::uint8_t>(targets.size()), 0, 0, 0, 0};
    for (const Gtx330SimTarget& t : targets) {
        d.insert(d.end(), {t.bytes[0], t.bytes[1], t.bytes[2], t.distanceEighths});
        d.push_back(static_cast<std::uint8_t>(t.bearingDeg & 0xFF));
        d.push_back(static_cast<std::uint8_t>(t.bearingDeg >> 8));
        // The altitude is sent as two's complement, low byte first, so -32768 becomes 0x00, 0x80.
        const std::uint16_t a = static_cast<std::uint16_t>(t.altitudeHundreds);
        d.push_back(static_cast<std::uint8_t>(a & 0xFF));
        d.push_back(static_cast<std::uint8_t>(a >> 8));
    }
    return d;
}

std::vector<Gtx330SimTarget> Gtx330Sim::relativeTargets(const std::vector<SceneTargetState>& scene,
                                                        const FlightState& own, std::uint32_t ownModeS)
{
    struct Near {
        double distance;
        Gtx330SimTarget target;
    };
    std::vector<Near> near;
    for (const SceneTargetState& s : scene) {
        // Ghost targets and the target whose address equals the low 24 bits of ownModeS are never
        // reported.
        if (s.target->ghost || s.target->address == (ownModeS & 0xFFFFFF)) continue;
        const double d = sceneDistanceNm(own.latitudeDeg, own.longitudeDeg, s.latitudeDeg, s.longitudeDeg);
        // Distances are sent in eighths of a nautical mile in one byte, so a target beyond 31.875
        // nm is dropped; 1.3 nm becomes lround(10.4) = 10.
        if (d * 8.0 > 255.0) continue;
        Gtx330SimTarget t;
        t.distanceEighths = static_cast<std::uint8_t>(std::lround(d * 8.0));
        double relative = sceneBearingDeg(own.latitudeDeg, own.longitudeDeg, s.latitudeDeg, s.longitudeDeg) - own.headingDeg;
        // Adding 720 before fmod keeps the angle positive; a bearing of 10 with heading 350 gives
        // -340, then 380, then 20. The % 360 after rounding turns 359.6 into 0 rather than 360.
        relative = std::fmod(relative + 720.0, 360.0);
        t.bearingDeg = static_cast<std::uint16_t>(std::lround(relative) % 360);
        t.altitudeHundreds = s.onGround ? static_cast<std::int16_t>(-32768)
                                        : static_cast<std::int16_t>(std::lround((s.altitudeFt - own.altitudeFt) / 100.0));
        // Byte 0 is the threat level (1, a traffic advisory, within 2 nm and 1000 ft; else 0),
        // byte 1 the low byte of the target's address and byte 2 its vertical trend (1 climbing,
        // 2 descending, 0 level).
        const bool near2 = d <= 2.0 && !s.onGround && std::fabs(s.altitudeFt - own.altitudeFt) <= 1000.0;
        t.bytes[0] = near2 ? 1 : 0;
        t.bytes[1] = static_cast<std::uint8_t>(s.target->address);
        // Vertical trend thresholds are ±300 fpm; anything between counts as level.
        t.bytes[2] = s.verticalSpeedFpm > 300.0 ? 1 : s.verticalSpeedFpm < -300.0 ? 2 : 0;
        near.push_back({d, t});
    }
    // std::sort is not stable, so targets at equal distance may come out in either order; only the
    // 30 nearest are kept.
    std::sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
    std::vector<Gtx330SimTarget> out;
    for (const Near& n : near) {
        if (out.size() == 30) break;
        out.push_back(n.target);
    }
    return out;
}

// scene_ is built from config_.ownModeS, which works because config_ is declared before scene_ and
// so is initialised first.
Gtx330Sim::Gtx330Sim(std::unique_ptr<SimLink> link, Gtx330SimConfig config)
    : link_(std::move(link)), config_(std::move(config)), scene_(config_.ownModeS)
{
    sender_.start("Gtx330Sim::sender", [this] { senderLoop(); });
}

// The destructor stops and joins the sender before any member is destroyed, since the loop uses
// link_, scene_ and mutex_.
Gtx330Sim::~Gtx330Sim()
{
    running_.store(false);
    sender_.wait(host::kInfinite);
}

void Gtx330Sim::injectFault(Gtx330SimFault fault)
{
    std::vector<std::uint8_t> bytes;
    switch (fault) {
    case Gtx330SimFault::BadSum:
        // BadSum uses an empty traffic message; size - 3 is the sum byte just before DLE ETX.
        // Adding one makes the sum fail, and a result equal to DLE is moved on to DLE + 1 so the
        // stuffing stays well formed.
        bytes = frame(140, trafficData(4, 0, {}));
        bytes[bytes.size() - 3] = static_cast<std::uint8_t>(bytes[bytes.size() - 3] + 1);
        if (bytes[bytes.size() - 3] == kDleByte) bytes[bytes.size() - 3] = static_cast<std::uint8_t>(kDleByte + 1);
        break;
    case Gtx330SimFault::CountOf31: {
        // CountOf31 claims 31 targets, one more than a real message carries, and pads the data to
        // 31 targets of 0x01 bytes.
        std::vector<std::uint8_t> d = {0, 4, 0, 31, 0, 0, 0, 0};
        d.resize(8 + 31 * 8, 0x01);
        bytes = frame(140, d);
        break;
    }
    case Gtx330SimFault::BytesBeforeDle: bytes = {0x55, 0x03, 0x8C, 0x42}; break;
    case Gtx330SimFault::OtherId: bytes = frame(0x41, {1, 2, 3}); break;
    }
    std::lock_guard lock(mutex_);
    // Faults wait in pending_ until the sender's next period and go out together in the order they
    // were injected.
    pending_.push_back(std::move(bytes));
}

std::vector<Gtx330SimTarget> Gtx330Sim::lastTargets() const
{
    std::lock_guard lock(mutex_);
    return last_;
}

void Gtx330Sim::senderLoop()
{
    std::shared_ptr<FlightSource> flight = config_.flight ? config_.flight : std::make_shared<ScriptedFlight>();
    const host::Tick start = host::tick();
    std::uint64_t n = 0;
    while (running_.load() && !link_->stopped()) {
        // The schedule counts periods from a fixed start; each sleep is capped at 50 ms so a stop
        // is noticed quickly, and late periods are sent back to back.
        const host::Tick due = start + static_cast<host::Tick>(n * config_.periodMs);
        const host::Tick now = host::tick();
        if (host::isAhead(now, due)) {
            host::sleep(std::min<std::uint32_t>(due - now, 50));
            continue;
        }
        // Scene time comes from the period count, not the real clock, so message n is always at n
        // × periodMs × timeScale script milliseconds.
        const double elapsed = static_cast<double>(n) * config_.periodMs / 1000.0 * config_.timeScale;
        ++n;
        const FlightState own = flight->advanceTo(config_.startSeconds + elapsed);
        const std::vector<Gtx330SimTarget> targets = relativeTargets(scene_.at(elapsed, own), own, config_.ownModeS);
        std::vector<std::vector<std::uint8_t>> extra;
        {
            std::lock_guard lock(mutex_);
            last_ = targets;
            // Swapping empties pending_ under the lock, so injectFault can queue more while this
            // period's stream is written.
            extra.swap(pending_);
        }
        // Faults taken while silent are discarded with the rest of this period's output.
        if (silent_.load()) continue;
        // Faults go before the message, so that a count of 31 does not swallow it.
        std::vector<std::uint8_t> stream;
        for (const auto& e : extra) stream.insert(stream.end(), e.begin(), e.end());
        const auto f = frame(140, trafficData(config_.status, 0, targets));
        stream.insert(stream.end(), f.begin(), f.end());
        link_->write({stream.data(), stream.size()});
        sent_.fetch_add(1);
    }
}

}  // namespace sim
