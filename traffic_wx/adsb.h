#pragma once
// The ADSB device object, created at start-up behind its pointer. Not built yet: an empty object
// with no port and no thread.


class ADSB {
public:
    ADSB() = default;
    virtual ~ADSB() = default;
    ADSB(const ADSB&) = delete;
    ADSB& operator=(const ADSB&) = delete;
    // True when an input port is attached (never yet).
    bool hasInputPort() const { return false; }
};

extern ADSB* gAdsb;
