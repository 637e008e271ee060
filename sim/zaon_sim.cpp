/*
 * Simulates the detector's output: relativeTargets picks the three nearest scene targets relative
 * to the own heading, plainData packs them with the header and status into 21 bytes, and wireFrame
 * masks each byte and appends the sum. The constructor starts a thread that runs senderLoop once
 * per period, advancing the flight, storing the targets under the mutex and taking the pending
 * faults, which change the bytes written on that pass. The destructor clears running_ and waits
 * for that thread.
 */
#include "sim/zaon_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

std::uint8_t zaonSimWire(std::uint8_t b)
{
    // 0x00 and 0x76 pass unchanged, and every other byte is XORed with 0x76: 0x05 goes out as
    // 0x73.
    return b == 0x00 || b == 0x76 ? b : static_cast<std::uint8_t>(b ^ 0x76);
}

}  // namespace

std::array<std::uint8_t, 21> ZaonSim::plainData(std::int8_t header, const std::array<ZaonSimTarget, 3>& targets,
                                                const std::array<std::uint8_t, 6>& status)
{
    // Zeroed, so the bits ORed into bytes 13 and 14 start clear.
    std::array<std::uint8_t, 21> d{};
    d[0] = static_cast<std::uint8_t>(header);
    for (int k = 0; k < 3; ++k) {
        const ZaonSimTarget& t = targets[k];
        d[1 + 4 * k] = t.rangeTenths;
        d[2 + 4 * k] = static_cast<std::uint8_t>(t.further);
        d[3 + 4 * k] = t.altitudeHundreds;
        d[4 + 4 * k] = t.bearingTens;
        // Byte 13 holds one above bit per target k. Byte 14 holds two alert bits per target at bit
        // 2k, so target 1 with alert 2 sets 2<<2 = 0x08.
        if (t.above) d[13] = static_cast<std::uint8_t>(d[13] | (1u << k));
        if (t.alert == 1) d[14] = static_cast<std::uint8_t>(d[14] | (1u << (2 * k)));
        if (t.alert == 2) d[14] = static_cast<std::uint8_t>(d[14] | (2u << (2 * k)));
    }
    // The six status bytes fill bytes 15 to 20.
    std::copy(status.begin(), status.end(), d.begin() + 15);
    return d;
}

std::vector<std::uint8_t> ZaonSim::wireFrame(const std::array<std::uint8_t, 21>& plain)
{
    std::vector<std::uint8_t> out;
    std::uint8_t sum = 0;
    for (std::uint8_t b : plain) {
        const std::uint8_t w = zaonSimWire(b);
        out.push_back(w);
        // The sum is taken over the masked bytes as sent and wraps modulo 256.
        sum = static_cast<std::uint8_t>(sum + w);
    }
    out.push_back(sum);
    return out;
}

std::array<ZaonSimTarget, 3> ZaonSim::relativeTargets(const std::vector<SceneTargetState>& scene,
                                                      const FlightState& own, std::uint32_t ownModeS)
{
    struct Near {
        double distance;
        ZaonSimTarget target;
    };
    std::vector<Near> near;
    for (const SceneTargetState& s : scene) {
        // The own aircraft is skipped by matching the low 24 bits of ownModeS.
        if (s.target->ghost || s.target->address == (ownModeS & 0xFFFFFF) || s.onGround) continue;
        const double d = sceneDistanceNm(own.latitudeDeg, own.longitudeDeg, s.latitudeDeg, s.longitudeDeg);
        // More than 25.5 nm would not fit a byte of tenths.
        if (d * 10.0 > 255.0) continue;
        ZaonSimTarget t;
        t.rangeTenths = static_cast<std::uint8_t>(std::lround(d * 10.0));
        double relative = sceneBearingDeg(own.latitudeDeg, own.longitudeDeg, s.latitudeDeg, s.longitudeDeg) - own.headingDeg;
        // Adding 720 keeps fmod's argument positive: a bearing of 10 with heading 350 gives -340 +
        // 720 = 380, then 20.
        relative = std::fmod(relative + 720.0, 360.0);
        // A bearing of 355 or more rounds to 36, and % 36 folds it to 0.
        t.bearingTens = static_cast<std::uint8_t>(std::lround(relative / 10.0) % 36);
        const double dAlt = s.altitudeFt - own.altitudeFt;
        const long hundreds = std::min(254L, std::lround(std::fabs(dAlt) / 100.0));
        // A level target (0 hundreds) travels as 255: "present, altitude 0".
        t.altitudeHundreds = hundreds == 0 ? 255 : static_cast<std::uint8_t>(hundreds);
        t.above = dAlt >= 0;
        // Alert 2 applies within 1 nm and under 500 ft, otherwise alert 1 within 3 nm and under
        // 1000 ft.
        t.alert = d < 1.0 && std::fabs(dAlt) < 500 ? 2 : d < 3.0 && std::fabs(dAlt) < 1000 ? 1 : 0;
        near.push_back({d, t});
    }
    std::sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
    std::array<ZaonSimTarget, 3> out{};
    // With fewer than three targets, the remaining slots stay zeroed, which marks them empty.
    for (std::size_t i = 0; i < near.size() && i < out.size(); ++i) out[i] = near[i].target;
    return out;
}

ZaonSim::ZaonSim(std::unique_ptr<SimLink> link, ZaonSimConfig config)
    : link_(std::move(link)), config_(std::move(config)), scene_(config_.ownModeS)
{
    sender_.start("ZaonSim::sender", [this] { senderLoop(); });
}

ZaonSim::~ZaonSim()
{
    running_.store(false);
    sender_.wait(host::kInfinite);
}

void ZaonSim::injectFault(ZaonSimFault fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

std::array<ZaonSimTarget, 3> ZaonSim::lastTargets() const
{
    std::lock_guard lock(mutex_);
    return last_;
}

void ZaonSim::senderLoop()
{
    // A ScriptedFlight is used when no flight is configured.
    std::shared_ptr<FlightSource> flight = config_.flight ? config_.flight : std::make_shared<ScriptedFlight>();
    const host::Tick start = host::tick();
    std::uint64_t n = 0;
    while (running_.load() && !link_->stopped()) {
        // Each due time counts from start, so late passes do not add drift. The sleep is capped at
        // 50 ms so that running_ is checked again soon.
        const host::Tick due = start + static_cast<host::Tick>(n * config_.periodMs);
        const host::Tick now = host::tick();
        if (host::isAhead(now, due)) {
            host::sleep(std::min<std::uint32_t>(due - now, 50));
            continue;
        }
        const double elapsed = static_cast<double>(n) * config_.periodMs / 1000.0 * config_.timeScale;
        ++n;
        const FlightState own = flight->advanceTo(config_.startSeconds + elapsed);
        const std::array<ZaonSimTarget, 3> targets = relativeTargets(scene_.at(elapsed, own), own, config_.ownModeS);
        std::vector<ZaonSimFault> faults;
        {
            std::lock_guard lock(mutex_);
            last_ = targets;
            // The swap takes and clears every pending fault, so each one affects a single frame.
            faults.swap(faults_);
        }
        // While silent, last_ still updates and faults are consumed, but nothing is written and
        // sent_ stays the same.
        if (silent_.load()) continue;
        std::vector<std::uint8_t> frame = wireFrame(plainData(config_.header, targets, config_.status));
        bool split = false;
        std::vector<std::uint8_t> stream;
        for (ZaonSimFault f : faults) {
            switch (f) {
            case ZaonSimFault::Garbage:
                for (std::uint8_t b : {0x13, 0xA5, 0x76, 0x00, 0x42, 0xFE, 0x3C}) stream.push_back(b);
                break;
            case ZaonSimFault::BadCheck: {
                std::vector<std::uint8_t> bad = frame;
                // The bad copy carries a check byte one too high and goes out before the good
                // frame.
                bad.back() = static_cast<std::uint8_t>(bad.back() + 1);
                stream.insert(stream.end(), bad.begin(), bad.end());
                break;
            }
            case ZaonSimFault::SplitWrites: split = true; break;
            }
        }
        stream.insert(stream.end(), frame.begin(), frame.end());
        if (split) {
            // Every byte of the stream, garbage and bad copy included, goes out in its own write.
            for (std::uint8_t b : stream) link_->write({&b, 1});
        } else {
            link_->write({stream.data(), stream.size()});
        }
        sent_.fetch_add(1);
    }
}

}  // namespace sim
