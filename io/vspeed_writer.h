#pragma once
// The VSpeedWriter object, created at start-up behind its pointer. Not built yet: an empty object with
// no port and no thread.

class VSpeedWriter {
public:
    VSpeedWriter() = default;
    virtual ~VSpeedWriter() = default;
    VSpeedWriter(const VSpeedWriter&) = delete;
    VSpeedWriter& operator=(const VSpeedWriter&) = delete;
    // Wakes the writer thread to send its record (no thread yet: nothing to wake).
    void signal() {}
};

extern VSpeedWriter* gVSpeedWriter;
