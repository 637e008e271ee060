#pragma once
// The display-unit link as the start-up and the frame use it. Not built yet: an empty object,
// never connected.

class DULink {
public:
    DULink() = default;
    virtual ~DULink() = default;
    DULink(const DULink&) = delete;
    DULink& operator=(const DULink&) = delete;

    void refreshUnitNumber() {}
    // The unit number the link chose (0: none yet).
    unsigned unitNumber() const { return 0; }
    // True when both ports are bound (never yet).
    bool isConnected() const { return false; }
    void applyReceivedPlans() {}
    void updateFreshness() {}
};

extern DULink* gDULink;
