#pragma once
// The flight recorder as the start-up, the shut-down and the frame use it. Not built yet: no
// recorder is created, nothing records or saves.

#include "host/time.h"

#include <atomic>
#include <cstdint>
#include <cstddef>

namespace host { class DrawContext; }

class DemoRecorder {
public:
    virtual ~DemoRecorder() = default;
    // The three data sources whose condition counters the frame clears when missing.
    void noteMissingSources(bool engineMissing, bool ahrsMissing, bool positionMissing)
    {
        (void)engineMissing;
        (void)ahrsMissing;
        (void)positionMissing;
    }
    // Appends received device bytes of a recording channel (1 AHRS-1, 13 AHRS-2, ...) to a running
    // recording. Nothing is recorded yet.
    virtual void record(int channel, const std::uint8_t* bytes, std::uint32_t count)
    {
        (void)channel;
        (void)bytes;
        (void)count;
    }
    void autoRecord() {}
    // The automatic start and stop counters: grow by 1 while the condition holds, back to 0
    // otherwise (autoRecord acts on them). The AHRS reader threads count; other threads read.
    void countAutoStart(bool holds) { holds ? void(autoStartCount_.fetch_add(1)) : autoStartCount_.store(0); }
    void countAutoStop(bool holds) { holds ? void(autoStopCount_.fetch_add(1)) : autoStopCount_.store(0); }
    int autoStartCount() const { return autoStartCount_.load(); }
    int autoStopCount() const { return autoStopCount_.load(); }
    // The engine's pair of those counters (acceptEngineData counts them on the engine data's
    // threads; the recorder does not act on them yet).
    void countEngineAutoStart(bool holds)
    {
        holds ? void(engineAutoStartCount_.fetch_add(1)) : engineAutoStartCount_.store(0);
    }
    void countEngineAutoStop(bool holds)
    {
        holds ? void(engineAutoStopCount_.fetch_add(1)) : engineAutoStopCount_.store(0);
    }
    int engineAutoStartCount() const { return engineAutoStartCount_.load(); }
    int engineAutoStopCount() const { return engineAutoStopCount_.load(); }
    void checkSaveLimits() {}
    // Appends one record of a channel while the caller holds the recorder's lock (nothing yet).
    void append(int channel, const char* bytes, std::size_t count)
    {
        (void)channel;
        (void)bytes;
        (void)count;
    }

private:
    std::atomic<int> autoStartCount_{0};
    std::atomic<int> autoStopCount_{0};
    std::atomic<int> engineAutoStartCount_{0};
    std::atomic<int> engineAutoStopCount_{0};
};

extern DemoRecorder* gDemoRecorder;
// A recording runs.
extern std::atomic<int> gDemoRecording;
// 1 waiting for the USB drive, other non-zero values saving; and the tick the save began.
extern std::atomic<int> gDemoSaving;
extern std::atomic<host::Tick> gDemoSaveStartTick;

void createDemoRecorder();
void destroyDemoRecorder();
void drawDemoSelectPage(host::DrawContext& dc, int left, int top, int right, int bottom);
