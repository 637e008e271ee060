#pragma once
// The flight recorder ("demo"): an in-memory, time-stamped copy of every byte the serial device
// readers receive, with text records of the settings and the state values, kept in a list of
// 256 KB chunks. The same record stream is the content of DEMO*.LOG files and of the demo data
// sent to other displays.
//
// DemoRecord (big-endian, records follow each other without gaps and may span two chunks):
//   [0] channel (DemoChannel)  [1..4] tick in ms  [5..8] data length n  [9..] n data bytes
//
// Saving to files, the automatic start and stop, playback with its replay ports and remote
// playback are built on this class by their own files.

#include "base/demo_mode.h"
#include "host/event.h"
#include "host/file.h"
#include "host/mutex.h"
#include "host/semaphore.h"
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace host { class DrawContext; }

// The channel byte of a record: which reader recorded its bytes, or which kind of text record it
// is. 20 and 103 are recorded but never replayed.
enum DemoChannel : std::uint8_t {
    kDemoAhrs1 = 1,
    kDemoEngine = 2,
    kDemoGps1 = 3,
    kDemoAnalog = 4,
    kDemoRadio1 = 5,
    kDemoRadio2 = 6,
    kDemoSettings = 7,  // "key=value" of a setting
    kDemoState = 8,     // "key=value" of a state value
    kDemoArinc = 9,
    kDemoWeather = 10,
    kDemoGps2 = 11,
    kDemoSl40 = 12,
    kDemoAhrs2 = 13,
    kDemoZaon = 14,
    kDemoCoGuardian = 15,
    kDemoGtx330 = 16,
    kDemoVpx = 17,
    kDemoWx500 = 18,
    kDemoAdsb = 19,
    kDemoServoIn = 20,
    kDemoServoOut = 103,
};

// Bytes of a recording chunk's block.
inline constexpr std::uint32_t kDemoChunkSize = 262144;
// Bytes of a record's header.
inline constexpr std::uint32_t kDemoHeaderSize = 9;
// The longest a reader waits for the recorder's mutex before its bytes are dropped.
inline constexpr std::uint32_t kDemoRecordWaitMs = 100;

// One block of the chunk list and its bookkeeping; the record and its block are allocated one
// after the other and always freed together (DemoChunk::create / DemoChunk::destroy).
struct DemoChunk {
    std::uint8_t* data = nullptr;
    std::uint32_t used = 0;
    std::uint32_t capacity = 0;
    // Offset of the first record that begins in this chunk; the bytes before it end a record that
    // began in the previous chunk.
    std::uint32_t firstRecordOffset = 0;
    // Tick of the last record written into the chunk.
    host::Tick lastTick = 0;
    DemoChunk* next = nullptr;

    // A chunk with a block of `capacity` bytes; null when either allocation fails.
    static DemoChunk* create(std::uint32_t capacity);
    static void destroy(DemoChunk* chunk);
};

// The replay port of a replayed channel (1 to 6 and 9 to 19); created with the recorder.
class ReplayPort;
class DemoPlaybackRun;
inline constexpr int kReplayPortCount = 17;
// Index into gReplayPorts of a channel, or -1 for a channel that is not replayed.
constexpr int replayPortIndex(int channel)
{
    return channel >= 1 && channel <= 6 ? channel - 1 : channel >= 9 && channel <= 19 ? channel - 3 : -1;
}
// The ports in channel order (1-6, 9-19). Null until the playback's ports are built.
extern ReplayPort* gReplayPorts[kReplayPortCount];
// The recorder makes the ports when it is made and deletes them last (dulink/demo_playback.cpp).
void createReplayPorts();
void deleteReplayPorts();

class DemoRecorder {
public:
    DemoRecorder();
    virtual ~DemoRecorder();
    DemoRecorder(const DemoRecorder&) = delete;
    DemoRecorder& operator=(const DemoRecorder&) = delete;

    // --- recording -------------------------------------------------------------------------
    // The entry of every device reader and of StateSaver::recordValue: appends one record of
    // `count` bytes unless count is 0, no recording runs or a save is under way. Waits at most
    // kDemoRecordWaitMs for the recorder's mutex; when it stays held the bytes are dropped.
    void record(int channel, const std::uint8_t* bytes, std::uint32_t count);
    // Appends one record; the caller holds the recorder's mutex (record, startRecording, the save
    // through SettingsStore::recordAll and StateSaver::recordAll). A record that would need more
    // than the rest of the current chunk and one following chunk is dropped.
    void append(int channel, const char* bytes, std::size_t count);
    // RECORD key and automatic start: a new recording that begins with every setting (channel 7)
    // and every state value (channel 8). Nothing while a save is under way. (The callers save a
    // recording whose save failed first: saveHeldRecording.)
    void startRecording();
    // Ends the recording; its chunks stay until saved, freed or replaced.
    void stopRecording();
    // Frees every chunk with its block and clears the list, capacity and recorded bytes.
    void freeChunks();

    // --- automatic start and stop ----------------------------------------------------------
    // The condition counters: each grows by 1 for every record for which its condition holds and
    // returns to 0 otherwise. Engine data, air data and GPS records count without a lock.
    void countEngineStart(bool holds) { count(engineStartCount_, holds); }
    void countEngineStop(bool holds) { count(engineStopCount_, holds); }
    void countAirspeedStart(bool holds) { count(airspeedStartCount_, holds); }
    void countAirspeedStop(bool holds) { count(airspeedStopCount_, holds); }
    void countGroundSpeedStart(bool holds) { count(groundSpeedStartCount_, holds); }
    void countGroundSpeedStop(bool holds) { count(groundSpeedStopCount_, holds); }
    int engineStartCount() const { return engineStartCount_.load(std::memory_order_relaxed); }
    int engineStopCount() const { return engineStopCount_.load(std::memory_order_relaxed); }
    int airspeedStartCount() const { return airspeedStartCount_.load(std::memory_order_relaxed); }
    int airspeedStopCount() const { return airspeedStopCount_.load(std::memory_order_relaxed); }
    int groundSpeedStartCount() const { return groundSpeedStartCount_.load(std::memory_order_relaxed); }
    int groundSpeedStopCount() const { return groundSpeedStopCount_.load(std::memory_order_relaxed); }
    // The frame clears both counters of each source whose data is not current.
    void noteMissingSources(bool engineMissing, bool airDataMissing, bool positionMissing);
    // Per frame while "Automatic Start/Stop" is not "Off".
    void autoRecord();
    // Per frame while recording: starts a save when the file size or time limit is reached. After
    // a failed save it waits before the next attempt: 1 s, doubling with each further failure up
    // to 60 s; a save that succeeds (or STOP's own save) is not held back.
    void checkSaveLimits();
    // The wait before the next limit save, 0 while the last save did not fail (tests).
    std::uint32_t saveRetryDelayMs() const { return saveRetryDelayMs_.load(std::memory_order_relaxed); }
    static constexpr std::uint32_t kSaveRetryFirstMs = 1000;
    static constexpr std::uint32_t kSaveRetryLongestMs = 60000;
    // Writes the chunks to an open file and prepares the next file part; true when every write
    // succeeded.
    bool writeToFile(host::File& file);
    // The save thread's part after the drive is there: names and creates the file and writes it
    // (dulink/demo_files.cpp). A failed write keeps the recording and deletes the incomplete file.
    void saveToFile();
    // A recording whose save failed is held (gDemoSaveFailed): RECORD, a load and another display's
    // playback call this before they replace the chunks. It saves that recording on the calling
    // thread when the USB drive is there and no other save runs, and returns true when no failed
    // recording is held (any more). False leaves the recording and the STATUS line as they were.
    bool saveHeldRecording();

    // --- playback --------------------------------------------------------------------------
    // Loads a recording file and plays it.
    void openFile(const std::wstring& path);
    void startLoad(host::File file);
    void loadFile(host::File& file);
    // Ends a running playback (its end sequence reloads the unit's own settings and state).
    void stopPlayback();
    // Body of the thread "Demo".
    void playback();
    // Playback of demo data that another display sends over the link.
    void startRemotePlayback();
    void stopRemotePlayback();
    void queueRemoteData(const std::uint8_t* bytes, std::uint32_t length);
    // Another display's control asked for a remote playback that is not running yet (the link's
    // reader, before the remote start's worker runs): the data that follows the control at once is
    // held until the start has its playback ready, instead of being discarded while the start
    // still saves this unit's settings and state. A stop drops what is held.
    void expectRemoteData();
    void requestRestart();
    // The file name being loaded or played ("DEMO" for a remote playback), at most 259 characters.
    std::wstring loadingName() const;
    // The tick of the record being played.
    std::uint32_t playbackPosition() const { return playbackPosition_.load(std::memory_order_relaxed); }
    // 0 none, 1 requested by another display, 2 taken by the playback.
    int restartRequest() const { return restartRequest_.load(std::memory_order_relaxed); }
    // Waits for the load thread (tests, shut-down).
    void joinLoadThread();
    // The playback thread sleeps until a record is due or between passes (tests).
    bool playbackSleeping() const { return stopEvent_.waiting() != 0; }

    // --- what the recording holds ----------------------------------------------------------
    // The recorder's mutex: guards the chunk list (held by every writer of records, the save, a
    // load and a playback).
    host::Mutex& mutex() { return mutex_; }
    // Under the mutex.
    DemoChunk* firstChunk() const { return firstChunk_; }
    DemoChunk* currentChunk() const { return currentChunk_; }
    std::uint32_t capacity() const { return capacity_; }
    // Bytes of records appended since the start or the last save (headers included).
    std::uint32_t recordedBytes() const { return recordedBytes_.load(std::memory_order_relaxed); }
    host::Tick startTick() const { return startTick_.load(std::memory_order_relaxed); }
    // UTC seconds since 1970 at the start; 0 when the clock was not valid.
    std::uint32_t startTime() const { return startTime_.load(std::memory_order_relaxed); }
    std::uint32_t filePart() const { return filePart_; }
    std::uint32_t fileNumber() const { return fileNumber_; }
    std::uint32_t automaticFlags() const { return automaticFlags_; }
    // The used bytes of every chunk in order (what a file of the recording holds); takes the mutex.
    std::vector<std::uint8_t> copyRecordedBytes();

private:
    static void count(std::atomic<int>& counter, bool holds)
    {
        if (holds) {
            counter.fetch_add(1, std::memory_order_relaxed);
        } else {
            counter.store(0, std::memory_order_relaxed);
        }
    }
    // A chunk to continue into behind the current one (kept or new); null when none can be had.
    DemoChunk* followingChunk();
    // The first chunk of a recording: start tick and start time are taken.
    bool beginFirstChunk();

    // Playback (dulink/demo_playback.cpp).
    friend class DemoPlaybackRun;
    bool startPlaybackThread(bool remote);
    bool playbackAlive();
    void playLocalPass(DemoPlaybackRun& run);
    void endLocalPass(DemoPlaybackRun& run);
    void playRemoteChunks(DemoPlaybackRun& run);
    void setLoadingName(std::wstring name);

    host::Mutex mutex_;
    host::Event pauseRequest_{host::EventReset::Auto};
    host::Event resume_{host::EventReset::Auto};
    DemoChunk* firstChunk_ = nullptr;
    DemoChunk* currentChunk_ = nullptr;
    std::uint32_t capacity_ = 0;
    std::atomic<std::uint32_t> recordedBytes_{0};
    std::uint32_t playbackThreadId_ = 0;
    host::Thread playbackThread_;
    host::Semaphore remoteData_{0, 1};
    host::Mutex remoteDataMutex_;
    // Under remoteDataMutex_: remote data held while a remote start is on its way (expectRemoteData).
    bool remoteStartPending_ = false;
    DemoChunk* pendingFirst_ = nullptr;
    DemoChunk* pendingLast_ = nullptr;
    // Under remoteDataMutex_: the held data goes on the end of the chunk list, and data is queued
    // there again from now on.
    void adoptPendingRemoteData();
    void freePendingRemoteData();
    std::atomic<host::Tick> startTick_{0};
    std::atomic<std::uint32_t> startTime_{0};
    std::uint32_t filePart_ = 0;
    std::uint32_t fileNumber_ = 0;
    std::uint32_t automaticFlags_ = 0;
    // The save thread notes a failure, the frame reads it.
    std::atomic<std::uint32_t> saveRetryDelayMs_{0};
    std::atomic<host::Tick> saveFailedTick_{0};
    void noteSaveResult(bool saved);
    // True while the wait after a failed save (saveRetryDelayMs) still runs.
    bool saveRetryWaiting() const;
    std::atomic<int> engineStartCount_{0};
    std::atomic<int> engineStopCount_{0};
    std::atomic<int> airspeedStartCount_{0};
    std::atomic<int> airspeedStopCount_{0};
    std::atomic<int> groundSpeedStartCount_{0};
    std::atomic<int> groundSpeedStopCount_{0};
    // Playback: the stop wakes the playback's sleeps at once; later passes skip the settings.
    host::Event stopEvent_{host::EventReset::Manual};
    std::atomic<int> restartRequest_{0};
    std::atomic<int> playbackRemote_{0};
    std::atomic<std::uint32_t> playbackPosition_{0};
    bool skipSettings_ = false;
    std::mutex playbackThreadMutex_;
    std::mutex loadThreadMutex_;
    host::Thread loadThread_;
    mutable std::mutex loadingNameMutex_;
    std::wstring loadingName_;
};

extern DemoRecorder* gDemoRecorder;
// A recording runs; every reader tests it before calling the recorder (written by the UI thread).
extern std::atomic<int> gDemoRecording;
// The playback thread runs.
extern std::atomic<int> gDemoPlaying;
// The file save: 0 idle, 1 waiting for the USB drive, 2 creating the file, 3 writing.
extern std::atomic<int> gDemoSaving;
// The tick the save began or last changed state (the frame's banner and the STATUS window).
extern std::atomic<host::Tick> gDemoSaveStartTick;
// A recording file is being loaded into memory.
extern std::atomic<int> gDemoLoading;
// The running playback is fed by another display over the link (the port router keeps the link
// bound while it is set).
extern std::atomic<int> gDemoRemote;
// Raised when a recording starts: the flight display shows its notice from this tick.
extern std::atomic<host::Tick> gDemoRecordingNoticeTick;

void createDemoRecorder();
void destroyDemoRecorder();
void drawDemoSelectPage(host::DrawContext& dc, int left, int top, int right, int bottom);
