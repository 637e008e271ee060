#pragma once
// The WX500 device object, created at start-up behind its pointer. Not built yet: an empty object
// with no port and no thread.


#include <atomic>

class WX500 {
public:
    WX500() = default;
    virtual ~WX500() = default;
    WX500(const WX500&) = delete;
    WX500& operator=(const WX500&) = delete;
    // True when an input port is bound (never yet).
    bool hasInputPort() const { return false; }
    // Hands the true heading (tenths of a degree) to the driver, which sends it by its "Send
    // Heading" setting (nothing yet).
    void sendHeading(unsigned tenthsOfDegree) { (void)tenthsOfDegree; }
};

extern WX500* gWX500;

// The WX-500 page's field of view: 0 the 360 degree view, 1 the 120 degree view.
extern std::atomic<int> gWx500FieldOfView;
