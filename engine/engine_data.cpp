/*
 * Chooses which engine record becomes current and does the bookkeeping that follows each accepted
 * one. The take, the publish, the source address and the engine-time step stay inside one locked
 * block, so two reader threads cannot interleave them. The page update, the save request and the
 * recording counters run after the lock is released, so none of them holds gEngineDataMutex.
 */
#include "engine/engine_data.h"

#include "base/demo_mode.h"
#include "dulink/demo_recorder.h"
#include "engine/engine_page.h"
#include "host/memory_order.h"
#include "settings/engine_statistics.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"
#include "settings/state_saver.h"

EngineData gLocalEngineData;
std::atomic<const EngineData*> gEngineDataSource{nullptr};

namespace {

// 360000 ms is six minutes, a tenth of an hour. Milliseconds pile up in gEngineTimeMs and each
// whole tenth is carried into gEngineTimeTenths.
constexpr std::uint32_t kTenthOfHourMs = 360000;
constexpr std::uint32_t kLinkHandOverMs = 5000;
// A gap of 5000 ms or more between records adds nothing, so a pause in the data never counts as
// running time.
constexpr std::uint32_t kEngineTimeGapMs = 5000;

// The engine-time step, under gEngineDataMutex. A record stamped 0 counts as stamped 1, so that a
// last tick of 0 keeps meaning "none".
void countEngineTime(const EngineData& record)
{
    const host::Tick t = record.receiveTick != 0 ? record.receiveTick : 1;
    if (record.rpm > 0) {
        const host::Tick last = gEngineTimeLastTick.load(kRelaxed);
        // Example: last 1000 and t 1400 adds 400 ms. If the sum then reaches 360100, one tenth is
        // carried and 100 ms remain.
        if (last != 0 && host::ageMs(t, last) < kEngineTimeGapMs) {
            std::uint32_t ms = gEngineTimeMs.load(kRelaxed) + host::ageMs(t, last);
            if (ms >= kTenthOfHourMs) {
                gEngineTimeTenths.fetch_add(ms / kTenthOfHourMs, kRelaxed);
                ms %= kTenthOfHourMs;
            }
            gEngineTimeMs.store(ms, kRelaxed);
        }
    }
    // The tick is stored even when rpm is 0, so the next running record measures from here and the
    // stopped period is never counted.
    gEngineTimeLastTick.store(t, kRelaxed);
}

void countAutomaticRecording(const EngineData& record)
{
    // Nothing is counted while automatic start/stop is off or demo mode is on.
    if (gAutomaticStartStop.load(kRelaxed) == 0 || gDemoMode.load(kRelaxed) != 0) return;
    DemoRecorder* recorder = gDemoRecorder;
    if (!recorder) return;
    const int startRpm = gAutoStartRpm.load(kRelaxed);
    const int startN1 = gAutoStartN1.load(kRelaxed);
    const int stopRpm = gAutoStopRpm.load(kRelaxed);
    const int stopN1 = gAutoStopN1.load(kRelaxed);
    // A threshold of 0 turns its test off. For example, startRpm 500 and rpm 600 report a start,
    // whatever N1 is.
    recorder->countEngineStart((startRpm != 0 && record.rpm > startRpm) ||
                               (startN1 != 0 && record.turbineN1 > startN1));
    recorder->countEngineStop((stopRpm != 0 && record.rpm < stopRpm) ||
                              (stopN1 != 0 && record.turbineN1 < stopN1));
}

}  // namespace

void acceptEngineData(const EngineData& record)
{
    {
        std::lock_guard lock(gEngineDataMutex);
        // The local record, or the record taken last, always replaces the current one.
        const bool own = &record == &gLocalEngineData || &record == gEngineDataSource.load(kRelaxed);
        if (!own) {
            const host::Tick current = gEngineData.receiveTick();
            // Another source's record is dropped while the current record is younger than 5000 ms.
            // A receive tick of 0 means there is no record yet, so the new one is taken.
            if (current != 0 && host::isWithin(host::tick(), current, kLinkHandOverMs)) return;
        }
        gEngineData.publish(record);
        gEngineDataSource.store(&record, kRelaxed);
        countEngineTime(record);
    }
    updateEnginePage();
    // This runs only for the record whose stop count or flow stop count equals exactly 10.
    if (record.stopCount == 10 || record.flowStopCount == 10) {
        if (StateSaver* saver = gStateSaver) {
            saver->requestFullWrite();
            saver->markDirty();
        }
    }
    countAutomaticRecording(record);
}
