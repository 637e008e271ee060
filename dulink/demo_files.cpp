#include "dulink/demo_files.h"

#include "base/clock/calendar_time.h"
#include "base/test_hooks.h"
#include "dulink/demo_recorder.h"
#include "host/event.h"
#include "host/files.h"
#include "host/format.h"
#include "host/last_error.h"
#include "host/memory_order.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"
#include "settings/settings_store.h"
#include "settings/state_saver.h"

#include <mutex>

std::atomic<int> gDemoSaveFailed{0};

namespace {

constexpr std::uint32_t kDemoDrivePollMs = 1000;
constexpr int kDemoNameAttempts = 100000;

std::mutex gDemoSaveThreadMutex;
host::Thread gDemoSaveThread;
// Set by a cancel: the drive wait ends at once.
host::Event gDemoSaveCancelled{host::EventReset::Manual};
// Set when no save runs: a save thread sets it as it ends, whatever way it ends.
host::Event gDemoSaveEnded{host::EventReset::Manual, true};

std::wstring demoSuffixOf(std::uint32_t part) { return host::format(L"+%u", part); }

}  // namespace

std::wstring demoFileName(bool dateNaming, std::uint32_t startTime, std::uint32_t fileNumber, const std::wstring& suffix)
{
    if (dateNaming) {
        CalendarTime c;
        secondsToLocalCalendar(startTime, c);
        return host::format(L"\\Hard Disk\\DEMO-%u%02u%02u-%02u%02u%02u%s.LOG", c.yearsSince1900 + 1900u,
                             c.month + 1u, static_cast<unsigned>(c.dayOfMonth), static_cast<unsigned>(c.hours),
                             static_cast<unsigned>(c.minutes), static_cast<unsigned>(c.seconds), suffix.c_str());
    }
    return host::format(L"\\Hard Disk\\DEMO%04u%s.LOG", fileNumber, suffix.c_str());
}

host::File createDemoFile(bool dateNaming, std::uint32_t startTime, std::uint32_t& filePart, std::uint32_t& fileNumber,
                          std::wstring& name)
{
    std::wstring suffix;
    if (filePart != 0) {
        suffix = demoSuffixOf(filePart);
    } else {
        fileNumber = 0;
    }
    ++filePart;
    for (int attempt = 0; attempt < kDemoNameAttempts; ++attempt) {
        name = demoFileName(dateNaming, startTime, fileNumber, suffix);
        host::File file = host::File::open(name, host::Access::write, host::Share::none, host::Disposition::createNew);
        if (file) return file;
        if (host::lastError() != host::err::fileExists) break;
        if (dateNaming) {
            suffix = demoSuffixOf(filePart);
            ++filePart;
        } else {
            ++fileNumber;
        }
    }
    return {};
}

std::wstring formatDemoPartSuffix()
{
    DemoRecorder* recorder = gDemoRecorder;
    return recorder ? demoSuffixOf(recorder->filePart()) : std::wstring();
}

bool cancelWaitingDemoSave()
{
    int waiting = 1;
    const bool cancelled = gDemoSaving.compare_exchange_strong(waiting, 0, kRelaxed);
    if (cancelled) gDemoSaveCancelled.set();
    return cancelled;
}

bool startDemoSave(int priority, bool held)
{
    traceCall("startDemoSave");
    // The save is ours only once the flag goes from idle to 1 here: a save that another thread
    // began since the caller looked (a load, or another display's playback, saving the held
    // recording first) goes on alone, and nothing of it is touched, its events included.
    int idle = 0;
    if (!gDemoSaving.compare_exchange_strong(idle, 1, kAcquire, kRelaxed)) return false;
    if (held && gDemoSaveFailed.load(kRelaxed) == 0) {
        // The held recording was saved between the caller's look and the claim: the chunks no
        // longer hold it (they are empty, or hold a file being loaded), so there is nothing to save.
        int ours = 1;
        gDemoSaving.compare_exchange_strong(ours, 0, kRelaxed);
        return false;
    }
    gDemoSaveCancelled.reset();
    gDemoSaveEnded.reset();
    std::lock_guard lock(gDemoSaveThreadMutex);
    // The previous save thread has ended (gDemoSaving was 0): let go of it.
    if (gDemoSaveThread.started()) {
        gDemoSaveThread.wait();
        gDemoSaveThread.close();
    }
    if (!gDemoSaveThread.start("DemoSave", &saveDemoThread, priority)) {
        // Back to idle. A cancel may have taken the claim already (idle too), and another save
        // may have claimed the flag since: that save's end event is left alone.
        int ours = 1;
        if (gDemoSaving.compare_exchange_strong(ours, 0, kRelaxed) || ours == 0) gDemoSaveEnded.set();
        return false;
    }
    return true;
}

void waitWhileDemoSaveRuns()
{
    while (gDemoSaving.load(kRelaxed) != 0) gDemoSaveEnded.wait(kDemoDrivePollMs);
}

void joinDemoSaveThread()
{
    std::lock_guard lock(gDemoSaveThreadMutex);
    if (gDemoSaveThread.started()) {
        gDemoSaveThread.wait();
        gDemoSaveThread.close();
    }
}

std::uint32_t demoSavesWaitingForDrive() { return gDemoSaveCancelled.waiting(); }

void saveDemoThread()
{
    struct SaveEndSignal {
        ~SaveEndSignal() { gDemoSaveEnded.set(); }
    } saveEndSignal;
    gDemoSaveStartTick.store(host::tick(), kRelaxed);
    // Wait for the USB drive, once a second, for as long as nobody cancels the save.
    while (gDemoSaving.load(kRelaxed) == 1 && !host::volumePresent(host::Volume::usb))
        gDemoSaveCancelled.wait(kDemoDrivePollMs);
    int waiting = 1;
    if (!gDemoSaving.compare_exchange_strong(waiting, 2, kRelaxed)) return;  // cancelled: the data stays
    gDemoSaveStartTick.store(host::tick(), kRelaxed);
    DemoRecorder* recorder = gDemoRecorder;
    if (!recorder) {
        gDemoSaving.store(0, kRelaxed);
        return;
    }
    recorder->saveToFile();
}

void DemoRecorder::saveToFile()
{
    const bool dateNaming = gUseDateTimeFilename.load(kRelaxed) != 0 && startTime() != 0;
    const std::uint32_t partBefore = filePart_;
    const std::uint32_t numberBefore = fileNumber_;
    std::wstring name;
    host::File file = createDemoFile(dateNaming, startTime(), filePart_, fileNumber_, name);
    if (!file) {
        // Nothing written; the recording stays in memory for the next attempt, under the same
        // names, and the STATUS window says the save failed as for a failed write.
        filePart_ = partBefore;
        fileNumber_ = numberBefore;
        gDemoSaveFailed.store(1, kRelaxed);
        noteSaveResult(false);
        gDemoSaving.store(0, kRelease);
        return;
    }
    gDemoSaving.store(3, kRelaxed);
    const bool written = writeToFile(file);
    const bool closed = file.close();
    if (!written || !closed) {
        // The incomplete file goes; the recording stays in memory and the names are tried again.
        host::deleteFile(name);
        filePart_ = partBefore;
        fileNumber_ = numberBefore;
        gDemoSaveFailed.store(1, kRelaxed);
    } else {
        gDemoSaveFailed.store(0, kRelaxed);
    }
    noteSaveResult(written && closed);
    // Published with the names: the next save may run on another thread.
    gDemoSaving.store(0, kRelease);
}

bool DemoRecorder::saveHeldRecording()
{
    if (gDemoSaveFailed.load(kRelaxed) == 0) return true;
    // A save of its own, tried only while no other save runs and only to a drive that is there:
    // the caller waits for the result, never for the drive.
    int idle = 0;
    if (!gDemoSaving.compare_exchange_strong(idle, 2, kAcquire, kRelaxed)) return false;
    if (gDemoSaveFailed.load(kRelaxed) == 0) {
        // Another save wrote it between the look and the claim: nothing is held any more.
        gDemoSaving.store(0, kRelaxed);
        return true;
    }
    traceCall("DemoRecorder::saveHeldRecording");
    gDemoSaveEnded.reset();
    if (!host::volumePresent(host::Volume::usb)) {
        gDemoSaving.store(0, kRelaxed);
        gDemoSaveEnded.set();
        return false;
    }
    gDemoSaveStartTick.store(host::tick(), kRelaxed);
    saveToFile();
    gDemoSaveEnded.set();
    return gDemoSaveFailed.load(kRelaxed) == 0;
}

bool DemoRecorder::saveRetryWaiting() const
{
    const std::uint32_t wait = saveRetryDelayMs_.load(kRelaxed);
    return wait != 0 && host::isWithin(host::tick(), saveFailedTick_.load(kRelaxed), wait);
}

void DemoRecorder::noteSaveResult(bool saved)
{
    // A drive that keeps failing is not tried every frame: the wait doubles from 1 s to 60 s.
    if (saved) {
        saveRetryDelayMs_.store(0, kRelaxed);
        return;
    }
    const std::uint32_t last = saveRetryDelayMs_.load(kRelaxed);
    saveRetryDelayMs_.store(last == 0 ? kSaveRetryFirstMs : std::min(2 * last, kSaveRetryLongestMs), kRelaxed);
    saveFailedTick_.store(host::tick(), kRelaxed);
}

bool DemoRecorder::writeToFile(host::File& file)
{
    mutex_.wait(host::kInfinite);
    const bool recording = gDemoRecording.load(kRelaxed) != 0;
    bool ok = true;
    for (DemoChunk* chunk = firstChunk_; chunk && ok; chunk = chunk->next) {
        if (chunk->used == 0) continue;
        const host::IoResult r = file.write(chunk->data, chunk->used);
        ok = r.ok && r.bytes == chunk->used;
        if (chunk == currentChunk_) break;  // chunks behind the current one are kept, not filled
    }
    if (!ok) {
        // A failed or short write frees nothing: the recording stays whole for the next attempt.
        mutex_.release();
        return false;
    }
    DemoChunk* first = firstChunk_;
    DemoChunk* rest = first ? first->next : nullptr;
    if (recording && first) {
        first->used = 0;
        first->firstRecordOffset = 0;
        first->lastTick = 0;
        first->next = nullptr;
        firstChunk_ = currentChunk_ = first;
        first->capacity = kDemoChunkSize;
        capacity_ = kDemoChunkSize;
    } else {
        rest = first;
        firstChunk_ = currentChunk_ = nullptr;
        capacity_ = 0;
    }
    while (rest) {
        DemoChunk* next = rest->next;
        DemoChunk::destroy(rest);
        rest = next;
    }
    recordedBytes_.store(0, kRelaxed);
    if (recording && firstChunk_) {
        // Every part begins with the whole settings and state, so that it plays by itself.
        startTick_.store(host::tick(), kRelaxed);
        if (SettingsStore* settings = gSettingsStore) settings->recordAll();
        if (StateSaver* saver = gStateSaver) saver->recordAll();
    }
    mutex_.release();
    return true;
}

void DemoRecorder::autoRecord()
{
    if (gDemoSaving.load(kRelaxed) != 0 || gDemoMode.load(kRelaxed) != 0) return;
    const int mode = gAutomaticStartStop.load(kRelaxed);
    const bool starts = mode == kAutoRecordStartAndStop || mode == kAutoRecordStartOnly;
    const bool stops = mode == kAutoRecordStartAndStop || mode == kAutoRecordStopOnly;
    const bool start = starts && (engineStartCount() >= kAutoRecordCount || airspeedStartCount() >= kAutoRecordCount ||
                                  groundSpeedStartCount() >= kAutoRecordCount);
    const bool stop = stops && (engineStopCount() >= kAutoRecordCount || airspeedStopCount() >= kAutoRecordCount ||
                                groundSpeedStopCount() >= kAutoRecordCount);
    if (!stop) automaticFlags_ = 0;
    if (!gDemoRecording.load(kRelaxed)) {
        if (!start) return;
        if (gDemoSaveFailed.load(kRelaxed) != 0) {
            // The recording whose save failed is saved before a new one begins: on the save thread,
            // no more often than the limit saves try. Until it is saved nothing starts. When
            // another save has begun meanwhile (a load or another display's playback saving it
            // first), none starts this frame.
            if (!saveRetryWaiting()) startDemoSave(host::kPriorityNormal, true);
            return;
        }
        startRecording();
        return;
    }
    if (!stop || host::ageMs(host::tick(), startTick()) < kAutoRecordMinimumMs) return;
    // A limit save of this recording that failed holds it already: this save is that one's retry.
    const bool held = gDemoSaveFailed.load(kRelaxed) != 0;
    if (!start && !(automaticFlags_ & 1)) {
        automaticFlags_ |= 1;
        stopRecording();
    }
    if (!(automaticFlags_ & 2)) {
        // Once for this stop condition, even when another save has begun meanwhile: that one
        // (a load or another display's playback saving the held recording) stops the recording
        // and saves it.
        automaticFlags_ |= 2;
        startDemoSave(host::kPriorityNormal, held);
    }
}

void DemoRecorder::checkSaveLimits()
{
    if (gDemoSaving.load(kRelaxed) != 0 || saveRetryWaiting()) return;
    const std::uint64_t sizeLimit = static_cast<std::uint64_t>(gMaxFileSizeMb.load(kRelaxed)) * 1048576u;
    const int minutes = gMaxFileTimeMinutes.load(kRelaxed);
    const bool full = recordedBytes() >= sizeLimit;
    const bool late = minutes != 0 && host::ageMs(host::tick(), startTick()) / 60000u >= static_cast<std::uint32_t>(minutes);
    if (full || late) startDemoSave(host::kPriorityAboveNormal, gDemoSaveFailed.load(kRelaxed) != 0);
}
