#include "sim/simulated_devices.h"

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

}  // namespace

void registerSimulatedDevices()
{
    host::registerSimulatedDevice("coprocessor", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<CoprocessorDevice>(std::move(farEnd));
    });
}

}  // namespace sim
