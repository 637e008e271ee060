/*
 * Builds the co-processor link for tests. COM2 is switched to a virtual line and the simulated
 * co-processor is put on its far end. The multiplexer then reads and writes through the in-process
 * COM2 port. The destructor takes these down in reverse order and puts back the saved host
 * options.
 */
#include "support/coprocessor_link_support.h"

#include "host/serial.h"

CoprocessorLink::CoprocessorLink(sim::CoprocessorConfig config) : savedOptions(host::options())
{
    host::HostOptions o = savedOptions;
    o.com[1] = "virtual";
    host::setOptions(o);
    coprocessor = std::make_unique<sim::CoprocessorSim>(sim::endpointLink(host::serialFarEnd(L"COM2:")), config);
    com2 = std::make_unique<InternalSerialPort>(L"COM2:");
    mux = std::make_unique<SerialMux>(8);
    gSerialMux = mux.get();
    mux->attachReader(com2.get());
    mux->attachWriter(com2.get());
}

CoprocessorLink::~CoprocessorLink()
{
    gSerialMux = nullptr;
    mux.reset();  // stops the channels, then the link
    com2.reset();
    coprocessor.reset();
    host::setOptions(savedOptions);
}
