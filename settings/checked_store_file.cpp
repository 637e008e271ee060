/*
 * Implements the checked store. The constructor orders the pair by the UPDATE counters of the
 * files that pass their check. load tries the pair by rank and then the card pair. save and
 * writeOther both write the version line, the UPDATE line, the owner's lines and the trailer.
 * loadFile, keepDamagedPair, save and writeOther each hold mutex_, so a load of one file and a
 * save never overlap. Saver threads are kept in threads_ under threadsMutex_ so that waitForSaves
 * can join them.
 */
#include "settings/checked_store_file.h"

#include "base/persist/damaged_files.h"
#include "base/persist/shared_file_buffer.h"
#include "base/storage_volumes.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "host/numbers.h"

#include <cstring>
#include <mutex>

namespace {

bool startsWith(const char* line, std::string_view prefix)
{
    return std::strncmp(line, prefix.data(), prefix.size()) == 0;
}

// The number after "NAME=": an unsigned decimal ending at the first character that is no digit.
std::uint32_t trailerNumber(const char* line, std::size_t prefixLength)
{
    return host::parseUInt32(std::string_view(line + prefixLength)).value;
}

}  // namespace

CheckedStoreFile::CheckedStoreFile(const Kind& kind, const wchar_t* path, const wchar_t* backupPath,
                                   SharedFileBuffer* buffer)
    : kind_(kind), names_{path, backupPath}, files_(buffer, 2, names_.data(), counters_.data())
{
    // A file that fails its check keeps counter 0 here, and noteCheck records the failure in the
    // set.
    readCounters(files_, kind_.type, counters_.data());
}

CheckedStoreFile::~CheckedStoreFile() { waitForIdle(); }

void CheckedStoreFile::waitForSaves()
{
    std::vector<host::Thread> threads;
    {
        std::lock_guard<host::Mutex> lock(threadsMutex_);
        // The list is swapped out under the lock and waited on outside it, so a startSaver call on
        // another thread is not held up for the whole wait.
        threads.swap(threads_);
    }
    for (host::Thread& t : threads)
        t.wait();
}

void CheckedStoreFile::waitForIdle()
{
    waitForSaves();
    // A save started from elsewhere on the caller's thread has ended once the mutex is free.
    mutex_.wait();
    // Released at once: the lock was taken only to learn that no load or save still holds it.
    mutex_.release();
}

bool CheckedStoreFile::verifyFile(CheckedFileSet& files, std::string_view type, std::uint32_t* counter)
{
    char line[kLineSize];
    bool goodSize = false;
    std::uint32_t update = 0;
    for (;;) {
        // Count and sum are read before each line, so at the CHECKSIZE and CHECKSUM lines they
        // cover exactly the bytes before that line, as the writer printed them.
        const std::uint32_t count = files.byteCount();
        const std::uint32_t sum = files.byteSum();
        if (!files.readLine(line, sizeof line))
            return false;  // ended without a CHECKSUM line
        if (startsWith(line, "CHECKTYPE=")) {
            // 10 skips "CHECKTYPE=". The word ends at a space, CR or LF, so the line end does not
            // spoil the compare.
            const char* word = line + 10;
            if (std::string_view(word, std::strcspn(word, " \r\n")) != type)
                return false;
        } else if (startsWith(line, "UPDATE=")) {
            // A later UPDATE line replaces an earlier one; the value in hand at CHECKSUM is the
            // one reported.
            update = trailerNumber(line, 7);
        } else if (startsWith(line, "CHECKSIZE=")) {
            if (trailerNumber(line, 10) != count)
                return false;
            goodSize = true;
        } else if (startsWith(line, "CHECKSUM=")) {
            // A file with no good CHECKSIZE line fails even when its sum matches.
            if (!goodSize || trailerNumber(line, 9) != sum)
                return false;
            // The counter is part of what the check covers: a damaged file's is never used.
            if (counter != nullptr)
                *counter = update;
            return true;
        }
        if (!files.ok())
            return false;  // the file ended in this line
    }
}

void CheckedStoreFile::readCounters(CheckedFileSet& files, std::string_view type, std::uint32_t* counters)
{
    // Sorted once so that files can be opened by rank, then sorted again after noteCheck and the
    // fresh counters so that the order reflects them.
    files.sortByUpdate();
    for (int rank = 0; rank < 2; ++rank) {
        if (files.openRead(rank)) {
            const int file = files.fileAtRank(rank);
            // counters is indexed by file, not by rank, matching the array the set was built over.
            const bool good = verifyFile(files, type, &counters[file]);
            files.close();
            files.noteCheck(file, good);
        }
    }
    files.sortByUpdate();
}

bool CheckedStoreFile::loadFile(CheckedFileSet& files, int rank, const LoadSteps& steps)
{
    std::lock_guard<host::Mutex> lock(mutex_);
    if (!files.openRead(rank))
        return false;
    if (!verifyFile(files, kind_.type, nullptr)) {
        files.close();
        return false;
    }
    // The check has read through the file; rewinding lets readBody start again from the first
    // line.
    files.rewind();
    const bool read = steps.readBody(files);
    files.close();
    if (!read)
        return false;
    if (steps.loaded)
        steps.loaded();
    return true;
}

bool CheckedStoreFile::load(const LoadSteps& steps)
{
    damagedAtLoad_.store(false, std::memory_order_relaxed);
    // Rank 0 is the one sortByUpdate put first. If it fails and rank 1 loads, loadedRank is 1; if
    // both fail, it is -1.
    const int loadedRank = loadFile(files_, 0, steps) ? 0 : loadFile(files_, 1, steps) ? 1 : -1;
    // Runs even after a good load, so a failing other file of the pair is still kept aside.
    keepDamagedPair(loadedRank);
    if (loadedRank >= 0)
        return true;
    if (gStorageCardPresent.load(std::memory_order_relaxed) == 0)
        return false;

    const wchar_t* const cardNames[2] = {kind_.cardPath, kind_.cardBackupPath};
    std::uint32_t cardCounters[2] = {0, 0};
    // The card pair has its own buffer and counters, so files_ and counters_ stay with the main
    // pair.
    SharedFileBuffer cardBuffer;
    CheckedFileSet card(&cardBuffer, 2, cardNames, cardCounters);
    readCounters(card, kind_.type, cardCounters);
    return loadFile(card, 0, steps) || loadFile(card, 1, steps);
}

void CheckedStoreFile::keepDamagedPair(int loadedRank)
{
    std::lock_guard<host::Mutex> lock(mutex_);
    const int first = keepDamagedFiles(files_, loadedRank);
    if (loadedRank >= 0 || first < 0)
        return;  // loaded, or no file at all and nothing kept before: a new unit
    // Files there, none loaded (or the pair's kept copies not yet told of): the pair starts afresh
    // and the settings in use are not the pilot's.
    firstDamagedFile_.store(first, std::memory_order_relaxed);
    damagedAtLoad_.store(true, std::memory_order_relaxed);
}

bool CheckedStoreFile::writeOther(CheckedFileSet& files, const std::function<bool(CheckedFileSet&)>& lines)
{
    std::lock_guard<host::Mutex> lock(mutex_);
    if (!files.beginWrite()) {
        files.abandon();
        return false;
    }
    // Each step short-circuits after the first failure, so printing stops there.
    bool ok = kind_.versionLine == nullptr || files.printf("%s\n", kind_.versionLine);
    ok = ok && files.printf("UPDATE=%u\n", files.newUpdate());
    ok = ok && lines(files);
    ok = ok && files.printf("CHECKTYPE=%s\n", kind_.type);
    ok = ok && files.printf("CHECKSIZE=%u\n", files.byteCount());
    ok = ok && files.printf("CHECKSUM=%u\n", files.byteSum());
    // close runs whatever ok is; the write counts only when both the close and every print
    // succeeded.
    return files.close() && ok;
}

bool CheckedStoreFile::loadOther(CheckedFileSet& files, std::uint32_t* counters, const LoadSteps& steps)
{
    readCounters(files, kind_.type, counters);
    return loadFile(files, 0, steps) || loadFile(files, 1, steps);
}

void CheckedStoreFile::save(const SaveSteps& steps)
{
    WatchdogClient client(kind_.saverName, host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    client.kick(15000, 0);
    std::lock_guard<host::Mutex> lock(mutex_);

    if (!steps.ready())
        return;
    if (!files_.beginWrite()) {
        lastSaveFailed_.store(1, std::memory_order_release);
        return;  // the owner is still dirty: its next save tries again
    }
    steps.begun();
    bool ok = kind_.versionLine == nullptr || files_.printf("%s\n", kind_.versionLine);
    ok = ok && files_.printf("UPDATE=%u\n", files_.newUpdate());
    ok = ok && steps.lines(files_);
    ok = ok && files_.printf("CHECKTYPE=%s\n", kind_.type);
    ok = ok && files_.printf("CHECKSIZE=%u\n", files_.byteCount());
    ok = ok && files_.printf("CHECKSUM=%u\n", files_.byteSum());
    ok = files_.close() && ok;
    steps.ended(ok);
    lastSaveFailed_.store(ok ? 0 : 1, std::memory_order_release);
}

bool CheckedStoreFile::startSaver(std::function<void()> body)
{
    host::Thread saver;
    // The lambda owns body and uses this, so the store must outlive the thread; the destructor's
    // waitForIdle waits for it.
    const bool started = saver.start(kind_.saverName, [this, body = std::move(body)] {
        runGuardedRegion(kind_.saverRegionFirst, kind_.saverRegionLast, body);
    });
    if (!started)
        return false;
    std::lock_guard<host::Mutex> lock(threadsMutex_);
    // Forget the savers that have ended; keep the rest so that waitForSaves can wait for them.
    std::erase_if(threads_, [](const host::Thread& t) { return t.finished(); });
    threads_.push_back(std::move(saver));
    return true;
}
