/*
 * Turns a fault into a FAULT.LOG record in two stages. captureFault, the guard's filter, copies
 * the host's fault record into a thread-local FaultCapture. writeFaultLog, which the handler runs
 * later on the same thread, formats that capture into fixed buffers and writes it. gFaultCount
 * caps the run at kMaxFaultRecords, and a slot is taken before the log is opened, so a failed open
 * still uses one up.
 */
#include "base/watchdog/fault_capture.h"

#include "base/program_version.h"
#include "common/fault_log.h"
#include "host/format.h"

#include <cstring>

std::atomic<int> gFaultCount{0};

namespace {

// Thread-local, so two threads faulting at once do not overwrite each other's capture. This holds
// only because the filter and the handler run on the faulting thread.
thread_local FaultCapture tCapture;

const void* asPointer(std::uint64_t v) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(v)); }

// Takes a nibble from 0 to 15: 9 gives '9', 10 gives 'A' and 15 gives 'F'.
char hexDigit(unsigned nibble) { return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10); }

// "<tag>" followed by two upper-case hexadecimal digits a byte and CR LF.
std::size_t hexLine(char* out, const char* tag, const unsigned char* bytes, std::size_t n)
{
    // out must hold the tag, 2n digits and CR LF. For ".m=" and 128 bytes that is 261 chars, which
    // fits the 264-byte buffers.
    std::size_t k = 0;
    for (const char* t = tag; *t != '\0'; ++t) out[k++] = *t;
    for (std::size_t i = 0; i < n; ++i) {
        out[k++] = hexDigit(bytes[i] >> 4);
        out[k++] = hexDigit(bytes[i] & 0x0F);
    }
    out[k++] = '\r';
    out[k++] = '\n';
    return k;
}

// Appends formatted text at length within size; the length grows by what was written.
template <class... Args>
void append(char* buffer, std::size_t size, std::size_t& length, const char* fmt, Args... args)
{
    // Once a format error (negative n) or earlier text has filled the buffer, later appends add
    // nothing.
    if (length >= size) return;
    const int n = host::formatTo(buffer + length, size - length, fmt, args...);
    length = n < 0 ? size : length + static_cast<std::size_t>(n);
}

// Takes one of the run's five records; false when they are used up.
bool takeRecordSlot()
{
    // A failed compare-exchange reloads count. So when two threads race at 4, only one reaches 5
    // and the other sees 5 and gets false.
    int count = gFaultCount.load(std::memory_order_relaxed);
    while (count < kMaxFaultRecords) {
        if (gFaultCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) return true;
    }
    return false;
}

}  // namespace

FaultCapture& currentFaultCapture() { return tCapture; }

host::FaultDecision captureFault(const host::FaultRecord& record)
{
    FaultCapture& c = tCapture;
    c.code = record.code;
    c.flags = record.flags;
    c.address = record.address;
    // The count is clamped to the array size, so the loop in formatFaultRecord never reads past
    // parameters.
    c.parameterCount = record.parameterCount < host::kFaultMaxParameters
                           ? record.parameterCount
                           : static_cast<std::uint32_t>(host::kFaultMaxParameters);
    c.parameters = record.parameters;
    c.registers = record.unit;
    // The guard read the stack words without faulting; the words from the first unreadable one on
    // are 0.
    c.stackWords.fill(0);
    for (std::size_t i = 0; i < record.stackWordsRead && i < c.stackWords.size(); ++i) c.stackWords[i] = record.stackWords[i];
    return host::FaultDecision::runHandler;
}

FaultRecordText formatFaultRecord(const FaultCapture& c, int first, int last)
{
    FaultRecordText text;
    const std::size_t size = sizeof text.head_;
    std::size_t& n = text.headLength_;
    append(text.head_, size, n, "<fault>ver %u%ls code %p pc %p lr %p sp %p range %d-%d\r\n", kProgramVersion,
           kProgramVersionSuffix, asPointer(c.code), asPointer(c.address), asPointer(c.registers.lr),
           asPointer(c.registers.sp), first, last);
    if (c.parameterCount > 0) {
        append(text.head_, size, n, ".p=");
        for (std::uint32_t i = 0; i < c.parameterCount; ++i) append(text.head_, size, n, "%p ", asPointer(c.parameters[i]));
        // Each parameter is followed by a blank. The last blank becomes CR and LF is appended, so
        // the line ends "...%p\r\n".
        text.head_[n - 1] = '\r';  // the last blank
        append(text.head_, size, n, "\n");
    }
    const auto& r = c.registers.r;
    append(text.head_, size, n, ".r=%p %p %p %p %p %p %p %p %p %p %p %p %p\r\n", asPointer(r[0]), asPointer(r[1]),
           asPointer(r[2]), asPointer(r[3]), asPointer(r[4]), asPointer(r[5]), asPointer(r[6]), asPointer(r[7]),
           asPointer(r[8]), asPointer(r[9]), asPointer(r[10]), asPointer(r[11]), asPointer(r[12]));

    unsigned char around[128];
    // The subtraction is unsigned, so the address >= 64 test keeps it from wrapping. When
    // readMemory fails, memoryLength_ stays 0 and writeFaultLog leaves the line out.
    const std::uint64_t from = c.address - 64;
    if (c.address >= 64 && host::readMemory(asPointer(from), around, sizeof around))
        text.memoryLength_ = hexLine(text.memory_, ".m=", around, sizeof around);

    unsigned char stack[host::kFaultStackWords * 4];
    for (std::size_t i = 0; i < c.stackWords.size(); ++i)
        for (std::size_t b = 0; b < 4; ++b) stack[i * 4 + b] = static_cast<unsigned char>(c.stackWords[i] >> (8 * b));
    text.stackLength_ = hexLine(text.stack_, ".s=", stack, sizeof stack);
    return text;
}

void writeFaultLog(int first, int last)
{
    if (!takeRecordSlot()) return;
    FaultLogWriter log;
    if (!log.isOpen()) return;
    const FaultRecordText text = formatFaultRecord(tCapture, first, last);
    log.write(text.head());
    if (!text.memory().empty()) log.write(text.memory());
    log.write(text.stack());
    log.write(FaultRecordText::tail());
}
