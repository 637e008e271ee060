#include "common/fault_log.h"

#include "host/file.h"
#include "host/guard.h"
#include "host/mutex.h"

namespace {

// Both live for the whole run (never destroyed, so a writer on another thread at exit finds them).
host::Mutex& writerLock()
{
    static auto* lock = new host::Mutex;
    return *lock;
}

// The file of the record being written. It lives outside the writer's stack frame so that a guard
// can close it after a fault has abandoned that frame.
host::File& openLog()
{
    static auto* file = new host::File;
    return *file;
}

// Writers the calling thread has open (a writer made while one is open on the same thread, which
// only a guarded region inside a record can do, writes nothing).
thread_local int tWriterDepth = 0;

// Leaves one writer of the calling thread; the last one closes the file. Also the clean-up a guard
// runs when a fault abandons a writer (the argument is only the writer's identity).
void leaveWriter(void*)
{
    if (--tWriterDepth <= 0) {
        tWriterDepth = 0;
        openLog().close();
    }
}

}  // namespace

FaultLogWriter::FaultLogWriter()
{
    writerLock().lock();
    host::guardCleanupPush(leaveWriter, this);
    if (tWriterDepth++ > 0) return;
    host::File& file = openLog();
    file = host::File::open(kFaultLogPath, host::Access::write, host::Share::read, host::Disposition::openAlways);
    if (!file.isOpen()) return;
    const auto size = file.size();
    if (!size || *size < kFaultLogRewriteSize)
        file.seek(0, host::SeekFrom::end);
    else
        file.seek(0, host::SeekFrom::start);
}

FaultLogWriter::~FaultLogWriter()
{
    host::guardCleanupPop(this);
    leaveWriter(this);
    writerLock().unlock();
}

bool FaultLogWriter::isOpen() const { return tWriterDepth == 1 && openLog().isOpen(); }

bool FaultLogWriter::write(std::string_view bytes)
{
    if (!isOpen()) return false;
    const host::IoResult r = openLog().write(bytes.data(), bytes.size());
    return r.ok && r.bytes == bytes.size();
}

bool appendFaultLogRecord(std::string_view record)
{
    FaultLogWriter writer;
    return writer.write(record);
}
