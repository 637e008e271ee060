#include "sim/simulated_devices.h"

#include "sim/ahrs_sim.h"
#include "sim/coprocessor_sim.h"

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
    host::registerSimulatedDevice("coprocessor", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<CoprocessorDevice>(std::move(farEnd));
    });
}

}  // namespace sim
