/*
 * Copies the fault log to a USB drive on a worker thread: first a header, then the log as one zlib
 * stream. The same code deletes the log on request. The worker reports its progress through
 * gFeedbackStatus for the page to read. gSaveRunning allows only one worker at a time and is
 * cleared by the thread lambda once feedbackSaveThread returns. saveTo fills a SaveJob, and finish
 * runs on both the normal path and the fault path, so both files are closed and any partial output
 * is removed.
 */
#include "app/feedback_report.h"

#include "app/menus/run_time_menus.h"
#include "base/page_id.h"
#include "base/program_version.h"
#include "base/storage_volumes.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "common/fault_log.h"
#include "host/file.h"
#include "host/files.h"
#include "host/format.h"
#include "host/guard.h"
#include "host/thread.h"

#include <zlib.h>

#include <memory>
#include <vector>

std::atomic<int> gFeedbackStatus{kFeedbackIdle};

namespace {

constexpr const char* kSaveThreadName = "FeedbackSave";
constexpr std::size_t kChunkBytes = 16384;

std::atomic<bool> gSaveRunning{false};

// What one save holds: kept outside the guarded body, so that a fault in it still closes both
// files, ends the stream and deletes the partial output.
struct SaveJob {
    host::File log;
    host::File out;
    std::wstring outPath;
    // Value-initialised, so deflateInit finds null zalloc, zfree and opaque and uses zlib's
    // default allocator.
    z_stream stream{};
    bool streamOpen = false;

    // Closes everything; deletes the output when the save did not complete.
    void finish(bool complete)
    {
        if (streamOpen) deflateEnd(&stream);
        streamOpen = false;
        log.close();
        // Read before close. An output that was never opened is not deleted, so a failure before
        // it was created leaves the drive untouched.
        const bool created = out.isOpen();
        out.close();
        if (!complete && created) host::deleteFile(outPath);
    }
};

bool writeAll(host::File& out, const void* data, std::size_t size)
{
    if (size == 0) return true;
    const host::IoResult r = out.write(data, size);
    return r.ok && r.bytes == size;
}

// Steps 2 to 9 of the save, once the drive was found; true when the whole report is written.
bool saveTo(SaveJob& job, const std::wstring& drive)
{
    job.outPath = drive + L"\\FEEDBACK.DAT";
    job.log = host::File::open(kFaultLogPath, host::Access::read, host::Share::readWrite,
                               host::Disposition::openExisting);
    if (!job.log) return false;
    job.out = host::File::open(job.outPath, host::Access::write, host::Share::read, host::Disposition::createAlways);
    if (!job.out) return false;
    traceCall("feedbackSaveThread:filesOpen");

    const std::string header = feedbackReportHeader();
    if (!writeAll(job.out, header.data(), header.size())) return false;

    if (deflateInit(&job.stream, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    job.streamOpen = true;

    std::vector<unsigned char> in(kChunkBytes);
    std::vector<unsigned char> outBuffer(kChunkBytes);
    z_stream& z = job.stream;
    z.next_out = outBuffer.data();
    z.avail_out = static_cast<uInt>(outBuffer.size());
    // Writes what the output buffer holds and makes it empty again.
    auto flushOut = [&] {
        const std::size_t filled = outBuffer.size() - z.avail_out;
        z.next_out = outBuffer.data();
        z.avail_out = static_cast<uInt>(outBuffer.size());
        return writeAll(job.out, outBuffer.data(), filled);
    };

    for (;;) {
        const host::IoResult r = job.log.read(in.data(), in.size());
        if (!r.ok) return false;
        if (r.bytes == 0) break;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(r.bytes);
        while (z.avail_in > 0) {
            const int rc = deflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR means deflate could make no progress on this call, for example because
            // the output buffer is full. The flush below frees space and the loop calls deflate
            // again.
            if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
            if (z.avail_out == 0 && !flushOut()) return false;
        }
    }
    for (;;) {
        // Z_FINISH is repeated, with a flush after each call, until zlib reports Z_STREAM_END,
        // because the remaining data and the trailer may need more than one 16384-byte buffer.
        const int rc = deflate(&z, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
        if (!flushOut()) return false;
        if (rc == Z_STREAM_END) break;
    }
    return true;
}

}  // namespace

std::string feedbackReportHeader()
{
    return host::format("ZUVFEEDBACK[%s](%u%ls %ls):", kProgramIdentifier, kProgramVersion, kProgramVersionSuffix,
                        kProgramVersionDate);
}

void feedbackSaveThread()
{
    SaveJob job;
    host::guarded(
        [&] {
            gFeedbackStatus.store(kFeedbackWaitingForDrive);
            std::wstring drive;
            if (!waitForUsbDrive(drive, PageId::FeedbackReport)) {
                gFeedbackStatus.store(kFeedbackIdle);
                return;
            }
            gFeedbackStatus.store(kFeedbackSaving);
            const bool complete = saveTo(job, drive);
            // Runs inside the guarded body, so the final status is stored only after the files are
            // closed and a failed output is removed.
            job.finish(complete);
            gFeedbackStatus.store(complete ? kFeedbackSaved : kFeedbackFailed);
        },
        [](const host::FaultRecord& record) { return captureFault(record); },
        [&](const host::FaultRecord&) {
            // Captured, not written to the log this thread is reading.
            job.finish(false);
            gFeedbackStatus.store(kFeedbackFailed);
        });
}

int saveFeedbackReport(int)
{
    bool idle = false;
    // The exchange sets the flag only when it was false. A second SAVE while a worker runs returns
    // here without starting anything.
    if (!gSaveRunning.compare_exchange_strong(idle, true)) return 0;
    host::Thread thread;
    const bool started = threadStartAllowed(kSaveThreadName) && thread.start(kSaveThreadName, [] {
        feedbackSaveThread();
        gSaveRunning.store(false);
    });
    // When no thread started, nothing else would clear the flag, so it is cleared here and a later
    // SAVE can try again.
    if (!started) gSaveRunning.store(false);
    return 0;  // the thread runs on; its handle is closed here
}

bool feedbackSaveRunning() { return gSaveRunning.load(); }

int deleteFeedbackReport(int)
{
    host::deleteFile(kFaultLogPath);
    // The status depends on whether the log still exists after the delete, not on the delete
    // call's result, so a log that was already missing counts as deleted.
    gFeedbackStatus.store(host::fileInfo(kFaultLogPath) ? kFeedbackDeleteFailed : kFeedbackDeleted);
    showFeedbackPage();
    return 0;
}
