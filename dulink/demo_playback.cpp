// Playback of a recording: the load of a DEMO*.LOG file into the recorder's chunks, the thread
// "Demo" that replays the records in recorded time into the replay ports and the settings and
// state, the end sequence that brings the unit's own settings and state back, and the playback of
// demo data another display sends over the link.
#include "dulink/demo_recorder.h"

#include "base/clock/utc_clock.h"
#include "base/page_id.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_files.h"
#include "dulink/demo_link.h"
#include "dulink/demo_playback_state.h"
#include "dulink/demo_record_parser.h"
#include "dulink/demo_select_page.h"
#include "dulink/du_link.h"
#include "dulink/replay_port.h"
#include "host/files.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/demo_from_link.h"
#include "settings/navigation_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "settings/state_saver.h"
#include "traffic_wx/weather.h"

#include <algorithm>
#include <new>

namespace {

constexpr std::uint32_t kDemoPassPauseMs = 5000;
constexpr std::uint32_t kDemoEndPauseMs = 3000;
constexpr std::uint32_t kDemoRemoteWaitMs = 1000;
constexpr std::uint32_t kDemoConfiguringPollMs = 250;
constexpr std::size_t kDemoLoadingNameMax = 259;

bool sendsDemoData() { return gSendDemoData.load(kRelaxed) != 0; }

void markDemoControlForOthers()
{
    if (DULink* link = gDULink.load(kAcquire)) link->markDemoControl();
}

// The page stays while the configuration change runs, then SELECT DEMO returns to the page it
// was opened from.
void leaveSelectDemoAfterLoad()
{
    while (gCurrentPage.load(kRelaxed) == PageId::Configuring) host::sleep(kDemoConfiguringPollMs);
    returnFromSelectDemoPage();
}

}  // namespace

// What one playback run keeps while it parses: the replay ports, the text records, the outgoing
// record for the other displays and the record timing.
class DemoPlaybackRun final : public DemoRecordSink {
public:
    DemoPlaybackRun(DemoRecorder& recorder, bool remote, WatchdogClient* watchdog)
        : recorder_(recorder), remote_(remote), send_(!remote && sendsDemoData()), watchdog_(watchdog)
    {
        selector_.reset();
    }

    void resetPass()
    {
        parser_.reset();
        timing_.reset();
        pass_ = {};
    }
    void resetParser() { parser_.reset(); }
    DemoRecordParser& parser() { return parser_; }
    bool sending() const { return send_; }

    // One byte of the stream; false when the playback ends here.
    bool feed(std::uint8_t byte)
    {
        if (send_) {
            if (parser_.state() == DemoRecordParser::kChannel) outgoingLength_ = 0;
            if (outgoingLength_ < kDemoLinkRecordLimit) outgoing_[outgoingLength_] = byte;
            ++outgoingLength_;
        }
        return parser_.feed(byte, *this);
    }

    void recordBegins(int channel) override
    {
        if (watchdog_) watchdog_->kick(timing_.watchdogMs(), 0);
        text_.clear();
        if (pass_.settingsApplied && channel != kDemoSettings && channel != kDemoState) {
            if (SettingsStore* store = gSettingsStore) store->migrateOldSettings();
            gSettingsModified.store(1, kRelaxed);
            pass_.settingsApplied = false;
            if (gDemoStateMarker.load(kRelaxed) == -1) {
                gApproachExecuted.store(1, kRelaxed);
                gDemoStateMarker.store(0, kRelaxed);
            }
        }
    }

    bool tickRead(std::uint32_t tick) override
    {
        if (!remote_) {
            switch (timing_.next(tick, host::tick())) {
            case DemoPlaybackTiming::kEnd:
                return false;
            case DemoPlaybackTiming::kWaitUntilDue: {
                // The sleep ends at once when the playback is stopped.
                const std::uint32_t now = host::tick();
                if (host::isAhead(now, timing_.due())) recorder_.stopEvent_.wait(timing_.due() - now);
                timing_.caughtUp(host::tick());
                break;
            }
            case DemoPlaybackTiming::kPlayNow:
                break;
            }
        }
        recorder_.playbackPosition_.store(tick, kRelaxed);
        return true;
    }

    void emptyRecord(int) override { recorder_.recordedBytes_.store(0, kRelaxed); }

    void dataByte(int channel, std::uint8_t byte, bool last) override
    {
        if (isReplayChannelNumber(channel)) {
            if (ReplayPort* port = gReplayPorts[replayPortIndex(channel)]) port->feed(byte);
        } else if (channel == kDemoState || (channel == kDemoSettings && !recorder_.skipSettings_)) {
            text_.add(byte);
            if (last) applyDemoTextRecord(channel, text_, pass_);
        }
        if (last) {
            text_.clear();
            if (send_) sendOutgoing();
        }
    }

private:
    static bool isReplayChannelNumber(int channel) { return replayPortIndex(channel) >= 0; }

    void sendOutgoing()
    {
        const DemoLinkSelector::Choice choice =
            selector_.choose(outgoing_, outgoingLength_, recorder_.skipSettings_);
        if (choice == DemoLinkSelector::kNotSent) return;
        if (DULink* link = gDULink.load(kAcquire))
            link->queueDemoData(outgoing_, outgoingLength_, choice == DemoLinkSelector::kNumbered);
    }

    DemoRecorder& recorder_;
    const bool remote_;
    const bool send_;
    WatchdogClient* watchdog_;
    DemoRecordParser parser_;
    DemoPlaybackTiming timing_;
    DemoPassState pass_;
    DemoTextRecord text_;
    DemoLinkSelector selector_;
    std::uint8_t outgoing_[kDemoLinkRecordLimit] = {};
    std::size_t outgoingLength_ = 0;
};

void createReplayPorts()
{
    for (ReplayPort*& port : gReplayPorts)
        if (!port) port = new ReplayPort;
}

void deleteReplayPorts()
{
    for (ReplayPort*& port : gReplayPorts) {
        delete port;
        port = nullptr;
    }
}

void DemoRecorder::joinLoadThread()
{
    std::lock_guard lock(loadThreadMutex_);
    if (loadThread_.started()) {
        loadThread_.wait();
        loadThread_.close();
    }
}

std::wstring DemoRecorder::loadingName() const
{
    std::lock_guard lock(loadingNameMutex_);
    return loadingName_;
}

void DemoRecorder::setLoadingName(std::wstring name)
{
    if (name.size() > kDemoLoadingNameMax) name.resize(kDemoLoadingNameMax);
    std::lock_guard lock(loadingNameMutex_);
    loadingName_ = std::move(name);
}

void DemoRecorder::openFile(const std::wstring& path)
{
    stopRecording();
    host::File file = host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!file) return;
    const std::size_t slash = path.find_last_of(L'\\');
    setLoadingName(slash == std::wstring::npos ? path : path.substr(slash + 1));
    startLoad(std::move(file));
}

void DemoRecorder::startLoad(host::File file)
{
    if (gDemoSaving.load(kRelaxed) != 0) return;  // the file closes with `file`
    stopRecording();
    std::lock_guard lock(loadThreadMutex_);
    if (loadThread_.started()) {
        loadThread_.wait();
        loadThread_.close();
    }
    auto* held = new (std::nothrow) host::File(std::move(file));
    const bool started = held && loadThread_.start("DemoLoad", [this, held] {
        loadFile(*held);
        delete held;
    });
    if (!started) {
        delete held;
        returnFromSelectDemoPage();
    }
}

void DemoRecorder::loadFile(host::File& file)
{
    pauseRequest_.set();
    mutex_.wait(host::kInfinite);
    // A running playback took the request and waits for resume_; otherwise nobody took it.
    pauseRequest_.reset();
    const bool paused = playbackAlive();
    if (!saveHeldRecording()) {
        // The recording whose save failed stays in memory, and so does its STATUS line: nothing
        // replaces it while its save fails, and the page returns as for a file that gave nothing.
        mutex_.release();
        file.close();
        leaveSelectDemoAfterLoad();
        if (paused) resume_.set();
        return;
    }
    gDemoLoading.store(1, kRelaxed);
    {
        // Another display's data is no longer taken from here on: decided under the lock its
        // receiver appends under, so that nothing joins the list this load frees and rebuilds.
        std::lock_guard lock(remoteDataMutex_);
        gDemoRemote.store(0, kRelaxed);
    }
    const bool wasPlaying = gDemoPlaying.load(kRelaxed) != 0;
    if (!wasPlaying) {
        // The unit's own settings and state on file: the end of the playback loads them back.
        if (SettingsStore* store = gSettingsStore) {
            store->markDirty();
            store->save(false);
        }
        if (StateSaver* saver = gStateSaver) {
            saver->markDirty();
            saver->save(0, 0);
        }
    }
    {
        // The list the remote side appends to is freed under its lock; the file is read into a
        // list of its own, which takes the freed one's place under the same lock.
        std::lock_guard lock(remoteDataMutex_);
        freeChunks();
    }
    const std::uint64_t size = file.size().value_or(0);
    std::uint64_t total = 0;
    DemoChunk* head = nullptr;
    DemoChunk* tail = nullptr;
    while (total < size) {
        const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::uint64_t>(size - total, kDemoChunkSize));
        DemoChunk* chunk = DemoChunk::create(want);
        if (!chunk) break;
        const host::IoResult r = file.read(chunk->data, want);
        chunk->used = static_cast<std::uint32_t>(r.bytes);
        if (!r.ok || r.bytes == 0) {
            DemoChunk::destroy(chunk);
            break;
        }
        (tail ? tail->next : head) = chunk;
        tail = chunk;
        total += r.bytes;
        if (r.bytes < want) break;
    }
    file.close();
    // Bytes that are no recording are not played (they would show blank instruments until STOP):
    // the SELECT DEMO page stays and says the file is damaged.
    bool damaged = false;
    if (total > 0) {
        DemoRecordingCheck check;
        for (const DemoChunk* c = head; c; c = c->next) check.feed(c->data, c->used);
        damaged = !check.intact();
    }
    if (total == 0 || damaged) {
        while (head) {
            DemoChunk* next = head->next;
            DemoChunk::destroy(head);
            head = next;
        }
        gDemoLoading.store(0, kRelaxed);
        mutex_.release();
        if (damaged)
            noteDamagedRecording(loadingName());
        else
            leaveSelectDemoAfterLoad();
        if (paused) resume_.set();
        return;
    }
    {
        std::lock_guard lock(remoteDataMutex_);
        freeChunks();  // empty: nothing is appended once the remote flag is clear
        firstChunk_ = head;
        currentChunk_ = tail;
    }
    clearDemoSelectNotice();
    capacity_ = static_cast<std::uint32_t>(total);
    recordedBytes_.store(static_cast<std::uint32_t>(total), kRelaxed);
    gDemoLoading.store(0, kRelaxed);
    gSettingsModified.store(1, kRelaxed);
    mutex_.release();
    const bool running = gDemoPlaying.load(kRelaxed) != 0 && paused;
    gDemoPlaying.store(1, kRelaxed);
    gDemoMode.store(1, kRelaxed);
    refreshMenuChoice(&demoMenuChoice);
    // The recording brings its own weather: nothing received before it may show beside it.
    clearWeatherProducts();
    if (paused) resume_.set();
    if (!running) startPlaybackThread(false);
    leaveSelectDemoAfterLoad();
}

bool DemoRecorder::playbackAlive()
{
    std::lock_guard lock(playbackThreadMutex_);
    return playbackThread_.started() && !playbackThread_.finished();
}

bool DemoRecorder::startPlaybackThread(bool remote)
{
    std::lock_guard lock(playbackThreadMutex_);
    if (playbackThread_.started()) {
        // The previous playback has ended (its end sequence released the recorder).
        playbackThread_.wait();
        playbackThread_.close();
    }
    stopEvent_.reset();
    resume_.reset();
    playbackRemote_.store(remote ? 1 : 0, kRelaxed);
    if (playbackThread_.start("Demo", [this] { playback(); }, host::kPriorityTimeCritical)) {
        playbackThreadId_ = playbackThread_.id();
        return true;
    }
    gDemoPlaying.store(0, kRelaxed);
    gDemoMode.store(0, kRelaxed);
    return false;
}

void DemoRecorder::stopPlayback()
{
    gDemoPlaying.store(0, kRelaxed);
    // The playback sleeps on this event: it sees the stop at once, not after its sleep.
    stopEvent_.set();
}

void DemoRecorder::playback()
{
    const bool remote = playbackRemote_.load(kRelaxed) != 0;
    mutex_.wait(host::kInfinite);
    gVirtualGps2.store(0, kRelaxed);
    gGps1PlanSource.store(0, kRelaxed);
    gDemoMode.store(1, kRelaxed);
    if (SettingsStore* store = gSettingsStore) store->resetMigrationRecord();
    gDemoStateMarker.store(-1, kRelaxed);
    gApproachExecuted.store(0, kRelaxed);
    restartRequest_.store(0, kRelaxed);
    skipSettings_ = false;
    if (sendsDemoData() && !remote) markDemoControlForOthers();
    {
        WatchdogClient watchdog("Demo", host::currentThreadId(), host::currentThreadPseudoHandle());
        DemoPlaybackRun run(*this, remote, &watchdog);
        while (gDemoPlaying.load(kRelaxed)) {
            watchdog.kick(DemoPlaybackTiming::kWatchdogMs, 0);
            run.resetPass();
            if (remote) {
                playRemoteChunks(run);
                continue;
            }
            playLocalPass(run);
            if (!gDemoPlaying.load(kRelaxed)) break;
            endLocalPass(run);
            stopEvent_.wait(kDemoPassPauseMs);
        }
        watchdog.unwatch();
    }
    // The end sequence: the unit's own settings and state come back.
    for (GpsReceiver* receiver : gGpsReceivers)
        if (receiver) receiver->stopReader();
    gDemoEndTick.store(host::tick(), kRelaxed);
    host::sleep(kDemoEndPauseMs);
    if (SettingsStore* store = gSettingsStore) store->load();
    gSettingsModified.store(1, kRelaxed);
    if (StateSaver* saver = gStateSaver) saver->load();
    gDemoMode.store(0, kRelaxed);
    refreshMenuChoice(&demoMenuChoice);
    if (sendsDemoData() && !remote) markDemoControlForOthers();
    gUtcClock.syncFromSystem();
    mutex_.release();
}

void DemoRecorder::playLocalPass(DemoPlaybackRun& run)
{
    bool endedEarly = false;
    for (DemoChunk* chunk = firstChunk_; chunk; chunk = chunk->next) {
        for (std::uint32_t i = 0; i < chunk->used; ++i) {
            if (!gDemoPlaying.load(kRelaxed)) return;
            if (run.parser().state() == DemoRecordParser::kChannel) {
                if (host::acquired(pauseRequest_.wait(0))) {
                    // A load replaces the chunks: let it, then start a new pass.
                    mutex_.release();
                    resume_.wait(host::kInfinite);
                    mutex_.wait(host::kInfinite);
                    skipSettings_ = false;
                    restartRequest_.store(0, kRelaxed);
                    if (!firstChunk_) gDemoPlaying.store(0, kRelaxed);
                    endedEarly = true;
                    break;
                }
                int requested = 1;
                if (restartRequest_.compare_exchange_strong(requested, 2, kRelaxed)) {
                    endedEarly = true;
                    break;
                }
            }
            if (!run.feed(chunk->data[i])) {
                // A gap of a minute or more, or a tick running backwards: the playback ends.
                gDemoPlaying.store(0, kRelaxed);
                return;
            }
        }
        // A pass that ended early may stand on a chunk that a load has freed: its successor is
        // never read.
        if (endedEarly || chunk == currentChunk_) break;
    }
    if (!endedEarly) {
        // Later passes do not apply the settings again, unless another display asked for a restart.
        if (restartRequest_.load(kRelaxed) == 0) {
            skipSettings_ = true;
        } else {
            restartRequest_.store(0, kRelaxed);
            skipSettings_ = false;
        }
    }
}

void DemoRecorder::endLocalPass(DemoPlaybackRun& run)
{
    recordedBytes_.store(0, kRelaxed);
    run.resetPass();
    gApproachMode.store(0, kRelaxed);
    {
        std::lock_guard lock(gSapTarget.mutex);
        gSapTarget.state = 0;
    }
    gApproachExecuted.store(0, kRelaxed);
    if (DULink* link = gDULink.load(kAcquire)) link->markDirty(kLinkDirtyApproachMode | kLinkDirtyApproachExecuted);
    if (SettingsStore* store = gSettingsStore) store->resetMigrationRecord();
    gDemoStateMarker.store(-1, kRelaxed);
    if (restartRequest_.load(kRelaxed) != 0) skipSettings_ = false;
    if (sendsDemoData()) markDemoControlForOthers();
}

void DemoRecorder::playRemoteChunks(DemoPlaybackRun& run)
{
    remoteData_.wait(kDemoRemoteWaitMs);
    for (;;) {
        DemoChunk* chunk = nullptr;
        {
            std::lock_guard lock(remoteDataMutex_);
            chunk = firstChunk_;
        }
        if (!chunk || !gDemoPlaying.load(kRelaxed)) return;
        run.resetParser();
        for (std::uint32_t i = 0; i < chunk->used && gDemoPlaying.load(kRelaxed); ++i) run.feed(chunk->data[i]);
        std::lock_guard lock(remoteDataMutex_);
        firstChunk_ = chunk->next;
        if (!firstChunk_) currentChunk_ = nullptr;
        DemoChunk::destroy(chunk);
    }
}

void DemoRecorder::startRemotePlayback()
{
    waitWhileDemoSaveRuns();
    if (gDemoRemote.load(kRelaxed) != 0 && gDemoPlaying.load(kRelaxed) != 0) {
        // Running already: anything held goes on its list, and data goes straight there again.
        std::lock_guard lock(remoteDataMutex_);
        adoptPendingRemoteData();
        return;
    }
    stopPlayback();
    stopRecording();
    if (!saveHeldRecording()) {
        // This unit's recording whose save failed stays, with its STATUS line: no remote playback
        // replaces it while its save fails. What was held for the start is dropped.
        freePendingRemoteData();
        return;
    }
    mutex_.wait(host::kInfinite);
    setLoadingName(L"DEMO");
    gDemoRemote.store(1, kRelaxed);
    gDemoLoading.store(1, kRelaxed);
    if (SettingsStore* store = gSettingsStore) {
        store->markDirty();
        store->save(false);
    }
    if (StateSaver* saver = gStateSaver) {
        saver->markDirty();
        saver->save(0, 0);
    }
    {
        // What arrived since the control is the start of the sender's playback: it becomes the list.
        std::lock_guard lock(remoteDataMutex_);
        freeChunks();
        adoptPendingRemoteData();
    }
    gDemoLoading.store(0, kRelaxed);
    gSettingsModified.store(1, kRelaxed);
    mutex_.release();
    gDemoPlaying.store(1, kRelaxed);
    gDemoMode.store(1, kRelaxed);
    refreshMenuChoice(&demoMenuChoice);
    startPlaybackThread(true);
}

void DemoRecorder::stopRemotePlayback()
{
    freePendingRemoteData();
    if (gDemoRemote.load(kRelaxed) != 0) stopPlayback();
}

void DemoRecorder::expectRemoteData()
{
    if (gDemoRemote.load(kRelaxed) != 0 && gDemoPlaying.load(kRelaxed) != 0) return;
    std::lock_guard lock(remoteDataMutex_);
    remoteStartPending_ = true;
}

void DemoRecorder::adoptPendingRemoteData()
{
    if (pendingFirst_) {
        (currentChunk_ ? currentChunk_->next : firstChunk_) = pendingFirst_;
        currentChunk_ = pendingLast_;
        remoteData_.release();
    }
    pendingFirst_ = pendingLast_ = nullptr;
    remoteStartPending_ = false;
}

void DemoRecorder::freePendingRemoteData()
{
    std::lock_guard lock(remoteDataMutex_);
    for (DemoChunk* chunk = pendingFirst_; chunk;) {
        DemoChunk* next = chunk->next;
        DemoChunk::destroy(chunk);
        chunk = next;
    }
    pendingFirst_ = pendingLast_ = nullptr;
    remoteStartPending_ = false;
}

void DemoRecorder::queueRemoteData(const std::uint8_t* bytes, std::uint32_t length)
{
    if (!bytes || length == 0) return;
    bool queued = false;
    {
        std::lock_guard lock(remoteDataMutex_);
        if (!remoteStartPending_ && gDemoRemote.load(kRelaxed) == 0) return;
        DemoChunk* chunk = DemoChunk::create(length);
        if (!chunk) return;
        std::copy(bytes, bytes + length, chunk->data);
        chunk->used = length;
        if (remoteStartPending_) {
            (pendingLast_ ? pendingLast_->next : pendingFirst_) = chunk;
            pendingLast_ = chunk;
        } else {
            if (currentChunk_) currentChunk_->next = chunk;
            else firstChunk_ = chunk;
            currentChunk_ = chunk;
            queued = true;
        }
    }
    if (queued) remoteData_.release();
}

void DemoRecorder::requestRestart()
{
    int none = 0;
    restartRequest_.compare_exchange_strong(none, 1, kRelaxed);
}
