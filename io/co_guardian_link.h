#pragma once
// The CoGuardianLink object, created at start-up behind its pointer. Not built yet: an empty object with
// no port and no thread.

class CoGuardianLink {
public:
    CoGuardianLink() = default;
    virtual ~CoGuardianLink() = default;
    CoGuardianLink(const CoGuardianLink&) = delete;
    CoGuardianLink& operator=(const CoGuardianLink&) = delete;
};

extern CoGuardianLink* gCoGuardianLink;
