// unity: alone (its file-local names clash with its neighbours')
// The ARINC module's firmware loader (the image, the "load" command, the boot-loader transfer, the
// "Load ARINC Software" worker) and the output loop test.
#include "io/arinc_firmware.h"

#include "base/serial_port.h"
#include "io/arinc.h"

#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "common/file_checksum.h"

#include "host/event.h"
#include "host/file.h"
#include "host/files.h"
#include "host/memory_order.h"
#include "host/thread.h"
#include "host/time.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

// Fraction of the image passed so far, 0.0 to 1.0: sendArincFirmwareLines resets it and stores
// pos/length after each line, and formatArincFirmwareState turns it into the percentage of state
// 3.
std::atomic<float> gArincFirmwareProgress{0.0f};
// Words sent by the loop test, counted before each send whatever the send returns; the
// per-receiver matches beside it are counted by countOutputTestWord, and runOutputTest zeroes all
// three at its start.
std::atomic<std::uint32_t> gArincLoopTestSent{0};
std::atomic<std::uint32_t> gArincLoopTestMatches[2] = {};

namespace {

// How long a failed file, a missing link or a finished transfer stays on the page at least.
constexpr std::uint32_t kShowStateMs = 3000;
// The worker's wait for the boot loader, in steps.
constexpr std::uint32_t kBootLoaderWaitMs = 5000;
// The worker rechecks the state after each step, so a boot loader that answers is noticed within
// one step, and gWorkerStop ends the wait at once.
constexpr std::uint32_t kBootLoaderPollMs = 1000;
// The link input's data-loss timeout that bootLoaderAcknowledged restores once a transfer ends (it
// is 0 while the transfer runs).
constexpr std::uint32_t kLinkDataTimeoutMs = 12000;
// The loop test: one word per bit of ARINC bits 1-31, one every 250 ms.
constexpr int kLoopTestWords = 31;
// 31 words at 250 ms apart give the loop test its length of about 7.75 s.
constexpr std::uint32_t kLoopTestPauseMs = 250;
// The worker's guarded region, as its fault record names it.
constexpr int kLoadWorkerRegion = 31110;

// "load" as channel-6 nibble pairs.
constexpr std::uint8_t kLoadCommand[8] = {0xD6, 0xCC, 0xD6, 0xCF, 0xD6, 0xC1, 0xD6, 0xC4};
// Written raw by sendBootStart as a single byte, not split into channel nibbles like kLoadCommand.
constexpr std::uint8_t kBootStart = 0x16;
// The Intel HEX end-of-file record: once a line starting with it has gone out, a missing answer no
// longer fails the transfer.
constexpr char kEndRecord[] = ":00000001FF";
// The text's length without its terminating NUL (11).
constexpr std::uint32_t kEndRecordLength = sizeof kEndRecord - 1;

// These values are the indices of arincFirmwareStateText's cases; 1, 2 and 10 have texts but no
// name here.
constexpr int kStateIdle = 0;
constexpr int kStateSending = 3;
constexpr int kStateNoAnswer = 4;
constexpr int kStateSuccess = 5;
constexpr int kStateReadFailure = 6;
constexpr int kStateNotFound = 7;
constexpr int kStateIntegrity = 8;
constexpr int kStateLoadError = 9;
constexpr int kStateLocking = 11;
constexpr int kStateNotAttached = 12;
constexpr int kStateReading = 13;
constexpr int kStatePreparing = 14;
constexpr int kStateNoBootLoader = 15;

// A NUL counts as a line end, so NUL padding between lines is skipped like CR and LF.
bool isLineEnd(std::uint8_t b) { return b == '\r' || b == '\n' || b == 0; }

// Writes the CR and LF bytes of [from, to), skipping NULs, as few writes as the NULs allow.
bool writeTerminators(SerialPort& out, const std::uint8_t* image, std::uint32_t from, std::uint32_t to, bool& sentAny)
{
    // Any failed or short write makes the result false, and the loop carries on with the remaining
    // runs.
    bool ok = true;
    std::uint32_t i = from;
    while (i < to) {
        if (image[i] == 0) {
            ++i;
            continue;
        }
        // Takes the longest run of non-NUL bytes: for "\r\0\n" that is two writes of one byte
        // each, for "\r\n" a single write of two.
        std::uint32_t j = i;
        while (j < to && image[j] != 0) ++j;
        std::uint32_t written = 0;
        ok = out.write(image + i, j - i, written) && written == j - i && ok;
        // Set even when the write failed, so the caller still waits for an answer to this line.
        sentAny = true;
        i = j;
    }
    return ok;
}

// accepted: the acknowledge byte arrived; aborted: the abort byte arrived or keepGoing dropped to
// 0; none: the answer time ran out.
enum class Answer { accepted, aborted, none };

// Reads the boot loader's answer byte by byte for up to kArincBootAnswerMs.
Answer awaitAnswer(SerialPort* in, const std::atomic<int>* keepGoing)
{
    // The deadline runs from entry, so stray bytes that are neither acknowledge nor abort do not
    // extend the total wait.
    const host::Tick start = host::tick();
    for (;;) {
        // A null keepGoing means only the abort byte or the deadline ends the wait.
        if (keepGoing && !keepGoing->load(kAcquire)) return Answer::aborted;
        const std::uint32_t elapsed = host::ageMs(host::tick(), start);
        if (elapsed >= kArincBootAnswerMs) return Answer::none;
        const std::uint32_t left = kArincBootAnswerMs - elapsed;
        // Without an input port nothing can answer: the remaining time is slept through and the
        // next turn returns none.
        if (!in) {
            host::sleep(left);
            continue;
        }
        // The read timeout is the time left, so a single read cannot run past the deadline.
        in->setReadTimeout(left);
        std::uint8_t b = 0;
        std::uint32_t n = 0;
        if (!in->read(&b, 1, n)) {
            host::sleep(left < 50 ? left : 50);  // the port has failed: wait out the answer time
            continue;
        }
        // A read that timed out with no byte loops back, where the elapsed check returns none.
        if (n == 0) continue;
        if (b == kArincBootAck) return Answer::accepted;
        if (b == kArincBootAbort) return Answer::aborted;
    }
}

// ---- the worker of "Load ARINC Software" ----

std::mutex gWorkerLock;  // the worker's thread object
// Guarded by gWorkerLock in every function that starts, joins or queries it.
host::Thread gWorker;
// Manual reset: once set it stays set until startArincLoad resets it, so a stop also ends any
// later wait at once.
host::Event gWorkerStop{host::EventReset::Manual};

// Runs on the worker thread with the state already set to 14 by startArincLoad: the image, then
// the load command, then a wait of up to 5000 ms for the boot loader to move the state on.
void runArincLoad()
{
    ARINC* arinc = gArinc.load(kAcquire);
    if (!arinc) {
        gArincFirmwareState.store(kStateNotAttached, kRelaxed);
        return;
    }
    // On success loadFirmwareImage puts back the state it found (normally 14), which the wait
    // below depends on.
    if (!arinc->loadFirmwareImage()) return;  // 6, 7 or 8, shown for 3 s already
    const host::Tick sent = host::tick();
    // Fails without an output port or without an image; either way the page shows 15.
    if (!arinc->sendLoadCommand()) {
        gArincFirmwareState.store(kStateNoBootLoader, kRelaxed);
        return;
    }
    // Loops only while the state is still 14; once the boot loader's answer starts the transfer,
    // the state changes and the worker ends.
    while (gArincFirmwareState.load(kRelaxed) == kStatePreparing &&
           host::ageMs(host::tick(), sent) < kBootLoaderWaitMs) {
        if (gWorkerStop.wait(kBootLoaderPollMs) == host::WaitResult::Signalled) break;
    }
    // The boot loader moves the state on when it answers; otherwise nothing answered.
    int expected = kStatePreparing;
    // Replaces only 14, so a transfer already under way (11, 3 or its outcome) is never
    // overwritten.
    gArincFirmwareState.compare_exchange_strong(expected, kStateNoBootLoader, kRelaxed);
}

}  // namespace

// ---- texts ----

const char* arincFirmwareStateText(int state)
{
    switch (state) {
    case 0: return "(Change to start)";
    case 1: return "Waiting for ARINC synchronization...";
    case 2: return "No response to ARINC synchronization.";
    // Holds a format specifier; formatArincFirmwareState formats state 3 itself instead of
    // printing this text.
    case 3: return "Sending ARINC program... %.1f%%";
    case 4: return "ARINC ACK/NAK timeout.";
    case 5: return "ARINC load success.";
    case 6: return "ARINC program file read failure.";
    case 7: return "ARINC program file not found.";
    case 8: return "ARINC program file failed integrity check.";
    case 9: return "ARINC load error.";
    case 10: return "Locking ARINC read communication...";
    case 11: return "Locking ARINC write communication...";
    case 12: return "ARINC not attached.";
    case 13: return "Reading ARINC program file...";
    case 14: return "Preparing...";
    case 15: return "Unable to send PIC reload command.";
    default: return "";
    }
}

void formatArincFirmwareState(char* out, std::size_t size)
{
    if (!out || size == 0) return;
    const int state = gArincFirmwareState.load(kRelaxed);
    // Example: progress 0.4567 in state 3 gives "Sending ARINC program... 45.7%".
    if (state == kStateSending) {
        std::snprintf(out, size, "Sending ARINC program... %.1f%%",
                      static_cast<double>(gArincFirmwareProgress.load(kRelaxed)) * 100.0);
    } else {
        // Printed through "%s" so the text is copied without being read as a format.
        std::snprintf(out, size, "%s", arincFirmwareStateText(state));
    }
}

void formatArincLoopTest(char* out, std::size_t size)
{
    if (!out || size == 0) return;
    // Example after a full test with only receiver 1 wired back: "T:31 Ch1:31 Ch2:0".
    std::snprintf(out, size, "T:%d Ch1:%d Ch2:%d", static_cast<int>(gArincLoopTestSent.load(kRelaxed)),
                  static_cast<int>(gArincLoopTestMatches[0].load(kRelaxed)),
                  static_cast<int>(gArincLoopTestMatches[1].load(kRelaxed)));
}

// ---- the worker ----

bool startArincLoad()
{
    std::lock_guard lock(gWorkerLock);
    // A previous worker that has finished is joined and closed before the object is reused; one
    // still running makes the call fail.
    if (gWorker.started()) {
        if (!gWorker.finished()) return false;
        gWorker.wait(host::kInfinite);
        gWorker.close();
    }
    // If another thread changes the state between the check and the exchange,
    // compare_exchange_weak reloads it into state and the busy check runs again.
    int state = gArincFirmwareState.load(kRelaxed);
    do {
        if (isArincFirmwareLoadStateBusy(state)) return false;
    } while (!gArincFirmwareState.compare_exchange_weak(state, kStatePreparing, kRelaxed));
    // Cleared before the thread starts; a set event left over from an earlier stop would otherwise
    // end the new worker's wait at once.
    gWorkerStop.reset();
    const bool started = threadStartAllowed("ARINC load") &&
                         gWorker.start("ARINC load", [] { runGuardedRegion(kLoadWorkerRegion, kLoadWorkerRegion, [] { runArincLoad(); }); });
    // A worker that never started leaves 14 behind, so it is moved to 15 unless something has
    // already changed the state.
    if (!started) {
        int expected = kStatePreparing;
        gArincFirmwareState.compare_exchange_strong(expected, kStateNoBootLoader, kRelaxed);
    }
    return started;
}

bool isArincLoadWorkerRunning()
{
    std::lock_guard lock(gWorkerLock);
    return gWorker.started() && !gWorker.finished();
}

// Setting the event only shortens the boot-loader wait; a worker still reading the file or showing
// a failure for 3 s is waited for in full.
void stopArincLoadWorker()
{
    std::lock_guard lock(gWorkerLock);
    if (!gWorker.started()) return;
    gWorkerStop.set();
    gWorker.wait(host::kInfinite);
    gWorker.close();
}

// ---- the image ----

ArincFirmwareLine nextArincFirmwareLine(const std::uint8_t* image, std::uint32_t length, std::uint32_t pos)
{
    ArincFirmwareLine line;
    if (!image || pos >= length) {
        line.end = pos;
        return line;
    }
    // Example: "AB\r\nCD" from pos 0 gives contentLength 2 and end 4, so the next call starts at
    // "CD".
    std::uint32_t i = pos;
    while (i < length && !isLineEnd(image[i])) ++i;
    line.contentLength = i - pos;
    while (i < length && isLineEnd(image[i])) ++i;
    line.end = i;
    return line;
}

// Returns the outcome state: 5 success, 4 no answer before the end record, 9 aborted by the boot
// loader or by keepGoing.
int sendArincFirmwareLines(SerialPort* in, SerialPort& out, const std::uint8_t* image, std::uint32_t length,
                           const std::atomic<int>* keepGoing)
{
    gArincFirmwareProgress.store(0.0f, kRelaxed);
    // An empty or null image counts as success with nothing sent.
    if (length == 0 || !image) return kStateSuccess;
    // awaitAnswer changes the input's read timeout; the value saved here is put back once the loop
    // ends.
    const std::uint32_t savedTimeout = in ? in->readTimeout() : 0;
    bool endSent = false;
    int result = kStateSuccess;
    std::uint32_t pos = 0;
    while (pos < length) {
        const ArincFirmwareLine line = nextArincFirmwareLine(image, length, pos);
        bool sentAny = false;
        if (line.contentLength > 0) {
            std::uint32_t written = 0;
            out.write(image + pos, line.contentLength, written);
            sentAny = true;
        }
        writeTerminators(out, image, pos + line.contentLength, line.end, sentAny);
        // endSent stays true from here on, so from then on a line left without answer no longer
        // stops the loop.
        if (line.contentLength >= kEndRecordLength && std::memcmp(image + pos, kEndRecord, kEndRecordLength) == 0)
            endSent = true;
        // A line made only of NULs sends nothing and so waits for no answer.
        if (sentAny) {
            const Answer answer = awaitAnswer(in, keepGoing);
            if (answer == Answer::aborted) {
                result = kStateLoadError;
                break;
            }
            // Before the end record, silence sends three give-up bytes to the boot loader and ends
            // the transfer with 4.
            if (answer == Answer::none && !endSent) {
                const std::uint8_t giveUp[3] = {kArincBootGiveUp, kArincBootGiveUp, kArincBootGiveUp};
                std::uint32_t written = 0;
                out.write(giveUp, sizeof giveUp, written);
                result = kStateNoAnswer;
                break;
            }
        }
        pos = line.end;
        // Example: pos 1200 of 4800 bytes stores 0.25, shown as 25.0%.
        gArincFirmwareProgress.store(static_cast<float>(static_cast<double>(pos) / length), kRelaxed);
    }
    if (in) in->setReadTimeout(savedTimeout);
    return result;
}

bool ARINC::loadFirmwareImage()
{
    // Held through the file read, so a second caller waits and then finds image_ set and returns
    // true at once.
    std::unique_lock lock(imageLock_);
    if (image_) return true;
    // Put back on success, so the caller's state (14 for the worker) survives the read's state 13.
    const int remembered = gArincFirmwareState.load(kRelaxed);
    gArincFirmwareState.store(kStateReading, kRelaxed);

    int failure = 0;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint32_t length = 0;
    const std::optional<host::FileInfo> info = host::fileInfo(kArincFirmwarePath);
    // A path that is missing or names a directory is "not found" (7).
    if (!info || info->directory) {
        failure = kStateNotFound;
    } else {
        const FileChecksum checksum(kArincFirmwarePath);
        // The checksum is checked before any memory is allocated; an invalid checksum or a
        // mismatch with the checksum file gives 8.
        if (!checksum.isValid() || !checksum.matchesChecksumFile(kArincFirmwareChecksumPath)) {
            failure = kStateIntegrity;
        } else if (info->size > std::numeric_limits<std::uint32_t>::max()) {
            failure = kStateReadFailure;
        } else {
            length = static_cast<std::uint32_t>(info->size);
            // Allocates at least one byte so that an empty file still leaves a non-null image_,
            // which is what marks an image as kept.
            buffer.reset(new (std::nothrow) std::uint8_t[length > 0 ? length : 1]);
            host::File file =
                host::File::open(kArincFirmwarePath, host::Access::read, host::Share::read, host::Disposition::openExisting);
            gArincFirmwareProgress.store(0.0f, kRelaxed);
            if (!buffer || !file) {
                failure = kStateReadFailure;
            } else {
                // A zero-length file skips the read; a read that fails or returns fewer bytes than
                // the size gives 6.
                const host::IoResult r = length > 0 ? file.read(buffer.get(), length) : host::IoResult{0, true};
                if (!r || r.bytes < length) failure = kStateReadFailure;
            }
        }
    }
    if (failure != 0) {
        gArincFirmwareState.store(failure, kRelaxed);
        // Released before the 3 s hold so that hasFirmwareImage and sendLoadCommand are not
        // blocked meanwhile.
        lock.unlock();
        host::sleep(kShowStateMs);
        return false;
    }
    image_ = std::move(buffer);
    imageLength_ = length;
    gArincFirmwareState.store(remembered, kRelaxed);
    return true;
}

bool ARINC::hasFirmwareImage() const
{
    std::lock_guard lock(imageLock_);
    return image_ != nullptr;
}

bool ARINC::sendLoadCommand()
{
    // The output lock is taken before hasFirmwareImage takes imageLock_, keeping the declared lock
    // order.
    std::lock_guard lock(outputLock_);
    if (!linkOut_.load(kAcquire) || !hasFirmwareImage()) return false;
    return writeLinkLocked(kLoadCommand, sizeof kLoadCommand);
}

void ARINC::sendBootStart()
{
    std::lock_guard lock(outputLock_);
    if (linkOut_.load(kAcquire)) writeLinkLocked(&kBootStart, 1);
}

void ARINC::bootLoaderAcknowledged()
{
    // The transfer holds the reader for as long as it runs: nothing watches it meanwhile, and the
    // link's data-loss alarm waits for its end.
    if (WatchdogClient* client = readerClient_) client->kick(0, 0);
    SerialPort* in = linkIn_.load(kAcquire);
    if (in) in->dataTimeoutMs.store(0, kRelaxed);
    startFirmwareTransfer();
    const host::Tick now = host::tick();
    // The silence during the transfer is not counted: the last-message and last-data ticks restart
    // from now as the 12000 ms alarm is armed again.
    lastMessageTick_.store(now, kRelaxed);
    if (in) {
        in->lastDataTick.store(now, kRelaxed);
        in->dataTimeoutMs.store(kLinkDataTimeoutMs, kRelaxed);
    }
}

void ARINC::startFirmwareTransfer()
{
    // State 11 stays on the page while this thread waits for the output lock.
    gArincFirmwareState.store(kStateLocking, kRelaxed);
    {
        std::unique_lock out(outputLock_);
        // Without an output port the page shows 12 for 3 s, then 0, and no image is taken.
        if (!linkOut_.load(kAcquire)) {
            gArincFirmwareState.store(kStateNotAttached, kRelaxed);
            out.unlock();
            host::sleep(kShowStateMs);
            gArincFirmwareState.store(kStateIdle, kRelaxed);
            return;
        }
        std::unique_ptr<std::uint8_t[]> image;
        std::uint32_t length = 0;
        {
            std::lock_guard lock(imageLock_);
            // The image leaves the object under imageLock_, so only one transfer can send it; a
            // later call finds none and ends in 9.
            image = std::move(image_);
            length = imageLength_;
            imageLength_ = 0;
        }
        if (image) {
            sendFirmwareImage(image.get(), length);
        } else {
            gArincFirmwareState.store(kStateLoadError, kRelaxed);  // no image to send
        }
    }
    // Flushes the link input after the transfer, before the reader goes back to parsing.
    if (SerialPort* in = linkIn_.load(kAcquire)) in->flush();
    host::sleep(kShowStateMs);  // the final state stays on the page
    gArincFirmwareState.store(kStateIdle, kRelaxed);
    // Sends the auxiliary port's current rate to the module again, then asks for its version
    // report.
    setBaud(baud.load(kRelaxed));
    requestVersionIfBound();
}

void ARINC::sendFirmwareImage(const std::uint8_t* image, std::uint32_t length)
{
    // Set before the send so that formatArincFirmwareState shows progress from 0.0%.
    gArincFirmwareState.store(kStateSending, kRelaxed);
    gArincFirmwareProgress.store(0.0f, kRelaxed);
    SerialPort* out = linkOut_.load(kAcquire);
    if (!out) {
        gArincFirmwareState.store(kStateNotAttached, kRelaxed);
        return;
    }
    // A reader thread being detached ends the transfer; without one (the parser fed directly)
    // nothing stops it.
    const std::atomic<int>* keepGoing = readerClient_ ? &readerRunning_ : nullptr;
    // The result (5, 4 or 9) becomes the state that startFirmwareTransfer then shows for 3 s.
    gArincFirmwareState.store(sendArincFirmwareLines(linkIn_.load(kAcquire), *out, image, length, keepGoing), kRelaxed);
}

// ---- the output loop test ----

void ARINC::runOutputTest(const std::function<bool(std::uint32_t)>& pause)
{
    gArincLoopTestSent.store(0, kRelaxed);
    gArincLoopTestMatches[0].store(0, kRelaxed);
    gArincLoopTestMatches[1].store(0, kRelaxed);
    // The word is stored before the running flag is raised, so an early match compares against a
    // defined word.
    outputTestWord_.store(1, kRelaxed);
    outputTestRunning_.store(1, std::memory_order_release);
    for (int n = 0; n < kLoopTestWords; ++n) {
        // n = 0 gives 0x00000001 (ARINC bit 1) and n = 30 gives 0x40000000 (bit 31); bit 32 is
        // never sent alone.
        const std::uint32_t word = std::uint32_t{1} << n;  // ARINC bit n+1 alone
        outputTestWord_.store(word, kRelaxed);
        gArincLoopTestSent.fetch_add(1, kRelaxed);
        sendWord(word);
        if (!pause) {
            host::sleep(kLoopTestPauseMs);
        } else if (!pause(kLoopTestPauseMs)) {
            break;
        }
    }
    outputTestRunning_.store(0, std::memory_order_release);
}

void ARINC::countOutputTestWord(std::uint32_t arincWord, int receiver)
{
    // Receiver indices other than 0 and 1 are ignored.
    if (receiver != 0 && receiver != 1) return;
    // ARINC bit 32 (the parity bit) is left out of the comparison.
    if (((arincWord ^ outputTestWord_.load(kRelaxed)) & 0x7FFFFFFFu) == 0)
        gArincLoopTestMatches[receiver].fetch_add(1, kRelaxed);
}
