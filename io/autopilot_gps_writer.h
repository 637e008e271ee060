#pragma once
// The autopilot GPS output: relays GPS sentences (RMB, RMC, GGA) to an autopilot. Not built yet:
// no writer exists and nothing is sent.

#include <atomic>
#include <cstddef>

class AutopilotGpsWriter {
public:
    virtual ~AutopilotGpsWriter() = default;
    // Each takes a whole sentence with its CR LF.
    virtual void relayRmb(const char* sentence, std::size_t length) { (void)sentence, (void)length; }
    virtual void relayRmc(const char* sentence, std::size_t length) { (void)sentence, (void)length; }
    virtual void relayGga(const char* sentence, std::size_t length) { (void)sentence, (void)length; }
};

extern std::atomic<AutopilotGpsWriter*> gAutopilotGpsWriter;
