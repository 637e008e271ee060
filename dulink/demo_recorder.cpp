/*
 * Keeps the flight recording in memory as a chain of chunks and writes records into it. Data
 * sources call record(), which drops data unless recording is on and no save is running, takes the
 * recorder mutex (waiting only briefly) and calls append(). append() writes a 9-byte header and
 * the data, creating the chain on first use and splitting a record over at most two chunks.
 * startRecording frees the old chain and restarts the start tick and time; copyRecordedBytes reads
 * the chain under the same mutex. The destructor stops recording and playback and joins the worker
 * threads before the chunks are freed.
 */
#include "dulink/demo_recorder.h"

#include "base/clock/utc_clock.h"
#include "dulink/demo_files.h"
#include "dulink/demo_link.h"
#include "dulink/demo_select_page.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "settings/settings_store.h"
#include "settings/state_saver.h"

#include <algorithm>
#include <new>

// Set only by createDemoRecorder and cleared by destroyDemoRecorder; stays null when allocation
// fails.
DemoRecorder* gDemoRecorder = nullptr;
std::atomic<int> gDemoRecording{0};
std::atomic<int> gDemoPlaying{0};
std::atomic<int> gDemoSaving{0};
std::atomic<host::Tick> gDemoSaveStartTick{0};
std::atomic<int> gDemoLoading{0};
std::atomic<int> gDemoRemote{0};
std::atomic<host::Tick> gDemoRecordingNoticeTick{0};
ReplayPort* gReplayPorts[kReplayPortCount] = {};

namespace {

// Most significant byte first, as the parser reads it: 0x01020304 gives 01 02 03 04.
void putBigEndian32(std::uint8_t* out, std::uint32_t value)
{
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// UTC seconds now, or 0 while the clock holds no valid time.
std::uint32_t demoStartTime()
{
    std::uint32_t seconds = 0;
    return gUtcClock.now(seconds) ? seconds : 0;
}

}  // namespace

DemoChunk* DemoChunk::create(std::uint32_t capacity)
{
    // nothrow allocation returns null instead of throwing; if the data buffer fails, the chunk
    // itself is freed before returning null.
    auto* chunk = new (std::nothrow) DemoChunk;
    if (chunk == nullptr) return nullptr;
    chunk->data = new (std::nothrow) std::uint8_t[capacity];
    if (chunk->data == nullptr) {
        delete chunk;
        return nullptr;
    }
    chunk->capacity = capacity;
    chunk->lastTick = host::tick();
    return chunk;
}

void DemoChunk::destroy(DemoChunk* chunk)
{
    // Accepts null, so callers need not check.
    if (chunk == nullptr) return;
    delete[] chunk->data;
    delete chunk;
}

DemoRecorder::DemoRecorder() { createReplayPorts(); }

DemoRecorder::~DemoRecorder()
{
    // Flags are cleared first, then the threads are joined, and only then is the mutex taken, so
    // no append runs while the chunks are freed.
    stopRecording();
    stopPlayback();
    // The short-lived threads end first: a save still waiting for the USB drive is cancelled.
    cancelWaitingDemoSave();
    joinRemotePlaybackWorker();
    joinDemoSaveThread();
    joinLoadThread();
    // Held until the chunks are gone, so a late record() call cannot append to freed memory.
    mutex_.wait(host::kInfinite);
    if (playbackThread_.started()) playbackThread_.wait(host::kInfinite);
    freeChunks();
    mutex_.release();
    freePendingRemoteData();
    deleteReplayPorts();
}

void DemoRecorder::record(int channel, const std::uint8_t* bytes, std::uint32_t count)
{
    // These checks run without the lock: empty data, recording off, or a save in progress all drop
    // the record.
    if (count == 0 || gDemoRecording.load(kRelaxed) == 0 || gDemoSaving.load(kRelaxed) != 0) return;
    // If the lock is busy and a save has begun, the record is dropped rather than waited on;
    // otherwise a wait of up to kDemoRecordWaitMs ending in a timeout drops it as well. An
    // abandoned lock counts as taken.
    if (!mutex_.tryLock()) {
        if (gDemoSaving.load(kRelaxed) != 0) return;
        const host::WaitResult got = mutex_.wait(kDemoRecordWaitMs);
        if (got != host::WaitResult::Signalled && got != host::WaitResult::Abandoned) return;
    }
    append(channel, reinterpret_cast<const char*>(bytes), count);
    mutex_.release();
}

bool DemoRecorder::beginFirstChunk()
{
    freeChunks();  // chunks of a load that were never made current
    DemoChunk* chunk = DemoChunk::create(kDemoChunkSize);
    if (chunk == nullptr) return false;
    firstChunk_ = chunk;
    currentChunk_ = chunk;
    capacity_ = kDemoChunkSize;
    // The chain is created lazily, so its start tick and time are taken when the first record
    // arrives.
    startTick_.store(host::tick(), kRelaxed);
    startTime_.store(demoStartTime(), kRelaxed);
    return true;
}

DemoChunk* DemoRecorder::followingChunk()
{
    // A chunk already linked after the current one is emptied and reused instead of a new one
    // being allocated.
    if (DemoChunk* kept = currentChunk_->next) {
        kept->used = 0;
        kept->firstRecordOffset = 0;
        return kept;
    }
    DemoChunk* chunk = DemoChunk::create(kDemoChunkSize);
    if (chunk == nullptr) return nullptr;
    currentChunk_->next = chunk;
    // capacity_ grows only when a new chunk is allocated.
    capacity_ += kDemoChunkSize;
    return chunk;
}

void DemoRecorder::append(int channel, const char* bytes, std::size_t count)
{
    if (currentChunk_ == nullptr && !beginFirstChunk()) return;
    DemoChunk* chunk = currentChunk_;
    // Computed in 64 bits so that a count near the 32-bit limit plus 9 cannot wrap.
    const std::uint64_t total = std::uint64_t{count} + kDemoHeaderSize;
    const std::uint32_t room = chunk->capacity - chunk->used;
    DemoChunk* following = nullptr;
    // Example: capacity 1000, used 950, count 100: total 109 exceeds room 50, so 50 bytes go here
    // and 59 go into the following chunk.
    if (chunk->used + total > chunk->capacity) {
        // A record spans at most two chunks: a longer one would run past the following block.
        const std::uint32_t nextRoom = chunk->next ? chunk->next->capacity : kDemoChunkSize;
        // A record that will not fit in two chunks is dropped and nothing is written.
        if (total > std::uint64_t{room} + nextRoom) return;
        following = followingChunk();
        if (following == nullptr) return;
    }

    const host::Tick now = host::tick();
    std::uint8_t header[kDemoHeaderSize];
    header[0] = static_cast<std::uint8_t>(channel);
    putBigEndian32(header + 1, now);
    putBigEndian32(header + 5, static_cast<std::uint32_t>(count));
    // The old chunk's lastTick is updated only if part of the record lands in it.
    if (chunk->used < chunk->capacity) chunk->lastTick = now;

    auto put = [&](const std::uint8_t* from, std::size_t n) {
        while (n > 0) {
            // following is non-null whenever the record overruns this chunk, as the check above
            // ensures.
            if (chunk->used == chunk->capacity) chunk = following;
            const std::size_t piece = std::min<std::size_t>(n, chunk->capacity - chunk->used);
            std::copy(from, from + piece, chunk->data + chunk->used);
            chunk->used += static_cast<std::uint32_t>(piece);
            from += piece;
            n -= piece;
        }
    };
    put(header, kDemoHeaderSize);
    put(reinterpret_cast<const std::uint8_t*>(bytes), count);

    // The current chunk becomes the one holding the record's last byte.
    currentChunk_ = chunk;
    chunk->lastTick = now;
    // Header and data are both counted; in the example above the following chunk's
    // firstRecordOffset becomes 59.
    recordedBytes_.fetch_add(static_cast<std::uint32_t>(total), kRelaxed);
    // The bytes of a record that began in the previous chunk come before the first record of the
    // following one; a record that begins in it (the previous chunk was full) starts at 0.
    if (following != nullptr) following->firstRecordOffset = room > 0 ? following->used : 0;
}

void DemoRecorder::startRecording()
{
    // A recording is never started while a save is running.
    if (gDemoSaving.load(kRelaxed) != 0) return;
    mutex_.wait(host::kInfinite);
    {
        // Another display's data, still taken after its playback ended, is not taken any more:
        // nothing of it may join the chunks of this unit's own recording.
        std::lock_guard lock(remoteDataMutex_);
        gDemoRemote.store(0, kRelaxed);
        freeChunks();
    }
    filePart_ = 0;
    startTick_.store(host::tick(), kRelaxed);
    startTime_.store(demoStartTime(), kRelaxed);
    if (SettingsStore* settings = gSettingsStore) settings->recordAll();
    if (StateSaver* saver = gStateSaver) saver->recordAll();
    // The flag is set only after the chain has been freed and the start reset, while the lock is
    // still held.
    gDemoRecording.store(1, kRelaxed);
    gDemoRecordingNoticeTick.store(host::tick(), kRelaxed);
    mutex_.release();
    // The soft keys' lock is never taken under the recorder's: a key handler may be waiting for it.
    refreshMenuChoice(&demoMenuChoice);
}

void DemoRecorder::stopRecording()
{
    // Clearing the flag is enough: record() checks it, and the chunks stay for copyRecordedBytes.
    gDemoRecording.store(0, kRelaxed);
    refreshMenuChoice(&demoMenuChoice);
}

void DemoRecorder::freeChunks()
{
    // Frees the whole chain, including reused chunks past the current one; every shown caller
    // holds mutex_.
    DemoChunk* chunk = firstChunk_;
    while (chunk != nullptr) {
        DemoChunk* next = chunk->next;
        DemoChunk::destroy(chunk);
        chunk = next;
    }
    firstChunk_ = nullptr;
    currentChunk_ = nullptr;
    capacity_ = 0;
    recordedBytes_.store(0, kRelaxed);
}

std::vector<std::uint8_t> DemoRecorder::copyRecordedBytes()
{
    std::vector<std::uint8_t> out;
    // Copying under the lock stops any append from changing a chunk mid-copy; the result is the
    // records in recorded order.
    mutex_.wait(host::kInfinite);
    for (const DemoChunk* chunk = firstChunk_; chunk != nullptr; chunk = chunk->next) {
        out.insert(out.end(), chunk->data, chunk->data + chunk->used);
        if (chunk == currentChunk_) break;  // chunks behind the current one are kept, not filled
    }
    mutex_.release();
    return out;
}

// Each missing source has its start and stop counters set back to 0.
void DemoRecorder::noteMissingSources(bool engineMissing, bool airDataMissing, bool positionMissing)
{
    if (engineMissing) {
        engineStartCount_.store(0, kRelaxed);
        engineStopCount_.store(0, kRelaxed);
    }
    if (airDataMissing) {
        airspeedStartCount_.store(0, kRelaxed);
        airspeedStopCount_.store(0, kRelaxed);
    }
    if (positionMissing) {
        groundSpeedStartCount_.store(0, kRelaxed);
        groundSpeedStopCount_.store(0, kRelaxed);
    }
}

void createDemoRecorder()
{
    // Creates the recorder only once; on allocation failure it stays null.
    if (gDemoRecorder == nullptr) gDemoRecorder = new (std::nothrow) DemoRecorder;
}

void destroyDemoRecorder()
{
    // Deleting null does nothing, so a second call is harmless.
    delete gDemoRecorder;
    gDemoRecorder = nullptr;
}
