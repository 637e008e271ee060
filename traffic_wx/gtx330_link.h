#pragma once
// The Gtx330Link device object, created at start-up behind its pointer. Not built yet: an empty object
// with no port and no thread.


class Gtx330Link {
public:
    Gtx330Link() = default;
    virtual ~Gtx330Link() = default;
    Gtx330Link(const Gtx330Link&) = delete;
    Gtx330Link& operator=(const Gtx330Link&) = delete;

};

extern Gtx330Link* gGtx330Link;
