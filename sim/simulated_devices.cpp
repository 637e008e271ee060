#include "sim/simulated_devices.h"

#include "sim/ahrs_sim.h"
#include "sim/coprocessor_sim.h"
#include "sim/gps_sim.h"
#include "sim/servo_sim.h"

#include "host/serial.h"

namespace sim {
namespace {

class CoprocessorDevice final : public host::SimulatedDevice {
public:
    explicit CoprocessorDevice(std::shared_ptr<host::SerialEndpoint> farEnd)
        : sim_(endpointLink(std::move(farEnd)), bezelConfig())
    {
    }

private:
    static CoprocessorConfig bezelConfig()
    {
        CoprocessorConfig c;
        c.forwardBezel = true;
        return c;
    }
    CoprocessorSim sim_;
};

class AhrsDevice final : public host::SimulatedDevice {
public:
    AhrsDevice(std::shared_ptr<host::SerialEndpoint> farEnd, const AhrsSimConfig& config)
        : sim_(endpointLink(std::move(farEnd)), config)
    {
    }

private:
    AhrsSim sim_;
};

class GpsDevice final : public host::SimulatedDevice {
public:
    explicit GpsDevice(std::shared_ptr<host::SerialEndpoint> farEnd) : sim_(endpointLink(std::move(farEnd))) {}

private:
    GpsSim sim_;
};

// The roll and pitch servos on one line. With "servos" their engage buttons are clicked once
// about 3 s after the line opens, as a pilot engaging the autopilot would.
class ServoDevice final : public host::SimulatedDevice {
public:
    ServoDevice(std::shared_ptr<host::SerialEndpoint> farEnd, bool click)
        : sim_(endpointLink(std::move(farEnd)))
    {
        if (click) clicker_.start("ServoSim::buttons", [this] { clickButtons(); });
    }
    ~ServoDevice() override
    {
        stop_.store(true);
        if (clicker_.started()) clicker_.wait(host::kInfinite);
    }

private:
    void clickButtons()
    {
        auto pause = [this](std::uint32_t ms) {
            for (std::uint32_t t = 0; t < ms && !stop_.load(); t += 50) host::sleep(50);
        };
        pause(3000);
        for (int servo : {3, 2}) {
            if (stop_.load()) return;
            sim_.setButton(servo, true);
            pause(2000);
            sim_.setButton(servo, false);
            pause(500);
        }
    }
    ServoSim sim_;
    std::atomic<bool> stop_{false};
    host::Thread clicker_;
};

AhrsSimConfig secondAhrsConfig()
{
    AhrsSimConfig c;
    c.unitIdentification = 0x2A18;
    c.magnetometerIdentification = 0x0B56;
    c.headingBiasDeg = 1.5;
    return c;
}

}  // namespace

void registerSimulatedDevices()
{
    host::registerSimulatedDevice("ahrs", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<AhrsDevice>(std::move(farEnd), AhrsSimConfig{});
    });
    host::registerSimulatedDevice("ahrs2", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<AhrsDevice>(std::move(farEnd), secondAhrsConfig());
    });
    host::registerSimulatedDevice("gps", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<GpsDevice>(std::move(farEnd));
    });
    host::registerSimulatedDevice("servos", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ServoDevice>(std::move(farEnd), true);
    });
    host::registerSimulatedDevice("servos-idle", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ServoDevice>(std::move(farEnd), false);
    });
    host::registerSimulatedDevice("coprocessor", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<CoprocessorDevice>(std::move(farEnd));
    });
}

}  // namespace sim
