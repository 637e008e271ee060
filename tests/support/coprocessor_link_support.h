#pragma once
// The co-processor link below the port router: "COM2:" on an in-process line, the multiplexer on
// it, and the simulated co-processor at the far end.
#include "io/internal_serial_port.h"
#include "io/mux_channel_port.h"
#include "io/serial_mux.h"
#include "sim/coprocessor_sim.h"

#include "host/options.h"

#include <memory>

class CoprocessorLink {
public:
    explicit CoprocessorLink(sim::CoprocessorConfig config = {});
    ~CoprocessorLink();

    MuxChannelPort& channel(std::uint32_t c) { return *mux->channelPort(c); }

    host::HostOptions savedOptions;
    std::unique_ptr<InternalSerialPort> com2;
    std::unique_ptr<SerialMux> mux;
    std::unique_ptr<sim::CoprocessorSim> coprocessor;
};
