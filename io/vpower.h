#pragma once
// The VPower object, created at start-up behind its pointer. Not built yet: an empty object with
// no port and no thread.

class VPower {
public:
    VPower() = default;
    virtual ~VPower() = default;
    VPower(const VPower&) = delete;
    VPower& operator=(const VPower&) = delete;
};

extern VPower* gVPower;
