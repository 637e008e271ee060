#pragma once
// A simulated Zaon PCAS XRX portable traffic detector: once a second a 22-byte frame with the
// three nearest targets of the traffic scene relative to the own heading (range in tenths of a
// nautical mile, bearing from the nose in tens of degrees, relative altitude in hundreds of feet
// with its sign in a bit mask, alert levels in two bits per target). On the wire every byte other
// than 0x00 and 0x76 is XORed with 0x76 and the 22nd byte is the 8-bit sum of the 21 bytes as
// sent. No start marker. Faults on demand: garbage before the next frame, a bad check byte, the
// next frame written in single bytes.
#include "sim/flight_source.h"
#include "sim/sim_link.h"
#include "sim/traffic_scene.h"

#include "host/thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

struct ZaonSimConfig {
    std::uint32_t periodMs = 1000;
    double startSeconds = 0.0;
    double timeScale = 1.0;
    std::uint32_t ownModeS = 0xACE123;
    std::int8_t header = 0;
    std::array<std::uint8_t, 6> status = {1, 2, 3, 4, 0x76, 0};
    std::shared_ptr<FlightSource> flight;
};

enum class ZaonSimFault { Garbage, BadCheck, SplitWrites };

// One target slot as the detector reports it (altitudeHundreds 0: an empty slot).
struct ZaonSimTarget {
    std::uint8_t rangeTenths = 0;
    std::int8_t further = 0;
    std::uint8_t altitudeHundreds = 0;
    bool above = false;
    std::uint8_t bearingTens = 0;
    std::uint8_t alert = 0;  // 0, 1, 2
};

class ZaonSim {
public:
    explicit ZaonSim(std::unique_ptr<SimLink> link, ZaonSimConfig config = {});
    ~ZaonSim();
    ZaonSim(const ZaonSim&) = delete;
    ZaonSim& operator=(const ZaonSim&) = delete;

    void setSilent(bool silent) { silent_.store(silent); }
    void injectFault(ZaonSimFault fault);
    std::uint32_t framesSent() const { return sent_.load(); }
    std::array<ZaonSimTarget, 3> lastTargets() const;

    // The 21 plain data bytes of a frame.
    static std::array<std::uint8_t, 21> plainData(std::int8_t header, const std::array<ZaonSimTarget, 3>& targets,
                                                  const std::array<std::uint8_t, 6>& status);
    // The 22 bytes on the wire for 21 plain data bytes.
    static std::vector<std::uint8_t> wireFrame(const std::array<std::uint8_t, 21>& plain);
    // The scene's three nearest targets within 25.5 nm (empty slots after them).
    static std::array<ZaonSimTarget, 3> relativeTargets(const std::vector<SceneTargetState>& scene,
                                                        const FlightState& own, std::uint32_t ownModeS);

private:
    void senderLoop();

    std::unique_ptr<SimLink> link_;
    ZaonSimConfig config_;
    TrafficScene scene_;
    std::atomic<bool> running_{true};
    std::atomic<bool> silent_{false};
    std::atomic<std::uint32_t> sent_{0};
    mutable std::mutex mutex_;
    std::vector<ZaonSimFault> faults_;
    std::array<ZaonSimTarget, 3> last_{};
    host::Thread sender_;
};

}  // namespace sim
