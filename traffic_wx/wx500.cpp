/*
 * Runs the WX-500's serial link: a reader thread passes each received chunk to receive, and a
 * writer thread frames and sends queued commands. Each receive-machine state owns a contiguous run
 * of byte-range rules, found through kWx500StateRules. A matching rule sets the next state and
 * runs a short script of operations that fill per-message scratch fields and a running byte sum.
 * On ETX, a checksum equal to that sum lets applyMessage publish the scratch to the atomic
 * detector state, the fault list, the system data copy and the strike store. Command setters
 * record a value and a pending bit under commandMutex_ and wake the writer, which drains them
 * through takeCommandMessage.
 */
#include "traffic_wx/wx500.h"

#include "base/serial_port.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "host/memory_order.h"
#include "settings/maintenance_settings.h"

#include <cstdio>
#include <cstring>

// Null until assigned; nothing in this file sets it.
WX500* gWX500 = nullptr;

namespace {

// Each name labels a thread and also the watchdog client created on that thread.
constexpr const char* kWx500ReaderName = "WX500::reader";
constexpr const char* kWx500WriterName = "WX500::writer";
// The reader's guarded region range 36160..36179 and the writer's 36180..36199 are adjacent and do
// not overlap.
constexpr int kWx500ReaderRegionFirst = 36160;
constexpr int kWx500ReaderRegionLast = 36179;
constexpr int kWx500WriterRegionFirst = 36180;
constexpr int kWx500WriterRegionLast = 36199;

// STX opens a message, ETX closes it after the checksum, and CR ends each group; CR may also
// appear inside system data.
constexpr std::uint8_t kWx500Stx = 0x02;
constexpr std::uint8_t kWx500Etx = 0x03;
constexpr std::uint8_t kWx500Cr = 0x0D;

// ---- receive machine tables ---------------------------------------------------------------------
//
// Each state lists the byte ranges it accepts, each with the next state and an action script.
// A byte no range accepts runs the reset script (back to waiting for STX), except in the wait
// for STX itself, which ignores it. Scripts are lists of one-byte operations.

enum Wx500State : std::uint8_t {
    // This order must match kWx500RuleCounts, because a state's rules are found by summing the
    // counts of the states before it; numbered states are positions within a group, so
    // kWxA0..kWxA5 take the A group's six digits.
    kWxWaitStx,
    kWxAfterStx,
    kWxLetter,
    kWxA0, kWxA1, kWxA2, kWxA3, kWxA4, kWxA5,
    kWxE0, kWxE1,
    kWxH0, kWxH1, kWxH2, kWxH3,
    kWxI0, kWxI1, kWxI2, kWxI3,
    kWxL0, kWxL1, kWxL2, kWxL3, kWxL4, kWxL5, kWxL6, kWxL7,
    kWxLBlockFirst, kWxLBlock,
    kWxS0, kWxS1, kWxS2, kWxS3, kWxS4, kWxS5, kWxS6, kWxS7, kWxS8,
    kWxT0, kWxT1, kWxT2, kWxT3, kWxT4,
    kWxV0, kWxV1, kWxV2, kWxV3, kWxV4, kWxV5,
    kWxSysFirst, kWxSys,
    kWxGroupCr,
    kWxAfterCr,
    kWxCkHigh,
    kWxCkLow,
    kWxAfterCk,
    // Sizes the per-state tables; receive treats any state_ at or above it as the wait for STX.
    kWxStateCount
};

// Operations of the action scripts.
enum Wx500Op : std::uint8_t {
    // These values are only switch labels in runScript; none may equal kWxEnd (0xFF), which ends a
    // script.
    kOpSumZero = 0,
    kOpSumAdd = 1,
    kOpClearMessage = 2,
    kOpReset = 3,
    kOpCheckHigh = 4,
    kOpCheckLow = 5,
    // Each ...100 op starts a three-digit field and the ...10 and ...1 ops add to it; they rely on
    // their rules admitting only digits, so digit is 0..9.
    kOpFirstRange100 = 6, kOpFirstRange10 = 7, kOpFirstRange1 = 8,
    kOpBearing100 = 9, kOpBearing10 = 10, kOpBearing1 = 11,
    kOpSecondRange100 = 12, kOpSecondRange10 = 13, kOpSecondRange1 = 14,
    kOpTestBearing100 = 15, kOpTestBearing10 = 16, kOpTestBearing1 = 17,
    kOpTestRange100 = 18, kOpTestRange10 = 19, kOpTestRange1 = 20,
    kOpFault10 = 21, kOpFault1 = 22,
    kOpVersionStart = 23, kOpVersionAppend = 24, kOpVersionEnd = 25,
    kOpTriggerFirst = 26, kOpTriggerNext = 27,
    kOpHeadingFirst = 28, kOpHeadingNext = 29,
    kOpSysStart = 30, kOpSysAppend = 31,
    kOpLStart = 32, kOpLAppend = 33,
    kOpLPair0High = 34, kOpLPair0Low = 35, kOpLPair1High = 36, kOpLPair1Low = 37,
    kOpLCount100 = 38, kOpLCount10 = 39, kOpLCount1 = 40,
    kOpEnterLBlock = 41,
    kOpFaultClass = 42, kOpModeLetter = 43,
    kOpStatus1 = 44, kOpStatus2 = 45,
    kOpFlagI = 46, kOpNextStrike = 47, kOpFlagS = 48, kOpFlagA = 49, kOpNextFault = 50,
    kOpFlagE = 51, kOpFlagV = 52, kOpFlagT = 53, kOpFlagB = 54, kOpFlagH = 55,
    kOpEnterSys = 56, kOpFlagL = 57, kOpFlagR = 58,
    kOpApply = 59,
    kOpAfterStx = 60,
};

constexpr std::uint8_t kWxEnd = 0xFF;  // ends a script

// Script 0 is empty; the index is what a rule names.
constexpr std::uint8_t kWx500Scripts[][6] = {
    /* 0 */ {kWxEnd},
    /* 1 */ {kOpSumAdd, kWxEnd},
    /* 2 */ {kOpClearMessage, kOpAfterStx, kWxEnd},
    /* 3 */ {kOpSumZero, kOpSumAdd, kWxEnd},
    /* 4 */ {kOpFlagB, kOpSumAdd, kWxEnd},
    /* 5 */ {kOpSumAdd, kOpEnterSys, kWxEnd},
    /* 6 */ {kOpNextFault, kOpSumAdd, kWxEnd},
    /* 7 */ {kOpFlagR, kOpSumAdd, kWxEnd},
    /* 8 */ {kOpNextStrike, kOpSumAdd, kWxEnd},
    /* 9 */ {kOpTestRange100, kOpSumAdd, kWxEnd},
    /* 10 */ {kOpTestRange10, kOpSumAdd, kWxEnd},
    /* 11 */ {kOpTestRange1, kOpSumAdd, kWxEnd},
    /* 12 */ {kOpTestBearing100, kOpSumAdd, kWxEnd},
    /* 13 */ {kOpTestBearing10, kOpSumAdd, kWxEnd},
    /* 14 */ {kOpTestBearing1, kOpFlagA, kOpSumAdd, kWxEnd},
    /* 15 */ {kOpFault10, kOpSumAdd, kWxEnd},
    /* 16 */ {kOpFault1, kOpFlagE, kOpSumAdd, kWxEnd},
    /* 17 */ {kOpHeadingFirst, kOpSumAdd, kWxEnd},
    /* 18 */ {kOpHeadingNext, kOpSumAdd, kWxEnd},
    /* 19 */ {kOpHeadingNext, kOpFlagH, kOpSumAdd, kWxEnd},
    /* 20 */ {kOpFaultClass, kOpSumAdd, kWxEnd},
    /* 21 */ {kOpModeLetter, kOpSumAdd, kWxEnd},
    /* 22 */ {kOpStatus1, kOpSumAdd, kWxEnd},
    /* 23 */ {kOpStatus2, kOpFlagI, kOpSumAdd, kWxEnd},
    /* 24 */ {kOpLPair0High, kOpSumAdd, kWxEnd},
    /* 25 */ {kOpLPair0Low, kOpSumAdd, kWxEnd},
    /* 26 */ {kOpLPair1High, kOpSumAdd, kWxEnd},
    /* 27 */ {kOpLPair1Low, kOpSumAdd, kWxEnd},
    /* 28 */ {kOpLCount100, kOpSumAdd, kWxEnd},
    /* 29 */ {kOpLCount10, kOpSumAdd, kWxEnd},
    /* 30 */ {kOpLCount1, kOpEnterLBlock, kOpFlagL, kOpSumAdd, kWxEnd},
    /* 31 */ {kOpLStart, kOpLAppend, kOpSumAdd, kWxEnd},
    /* 32 */ {kOpLAppend, kOpSumAdd, kWxEnd},
    /* 33 */ {kOpFirstRange100, kOpSumAdd, kWxEnd},
    /* 34 */ {kOpFirstRange10, kOpSumAdd, kWxEnd},
    /* 35 */ {kOpFirstRange1, kOpSumAdd, kWxEnd},
    /* 36 */ {kOpBearing100, kOpSumAdd, kWxEnd},
    /* 37 */ {kOpBearing10, kOpSumAdd, kWxEnd},
    /* 38 */ {kOpBearing1, kOpSumAdd, kWxEnd},
    /* 39 */ {kOpSecondRange100, kOpSumAdd, kWxEnd},
    /* 40 */ {kOpSecondRange10, kOpSumAdd, kWxEnd},
    /* 41 */ {kOpSecondRange1, kOpFlagS, kOpSumAdd, kWxEnd},
    /* 42 */ {kOpTriggerFirst, kOpSumAdd, kWxEnd},
    /* 43 */ {kOpTriggerNext, kOpSumAdd, kWxEnd},
    /* 44 */ {kOpTriggerNext, kOpFlagT, kOpSumAdd, kWxEnd},
    /* 45 */ {kOpVersionStart, kOpVersionAppend, kOpSumAdd, kWxEnd},
    /* 46 */ {kOpVersionAppend, kOpSumAdd, kWxEnd},
    /* 47 */ {kOpVersionAppend, kOpVersionEnd, kOpFlagV, kOpSumAdd, kWxEnd},
    /* 48 */ {kOpSysStart, kOpSumAdd, kOpSysAppend, kWxEnd},
    /* 49 */ {kOpSumAdd, kOpSysAppend, kWxEnd},
    /* 50 */ {kOpCheckHigh, kWxEnd},
    /* 51 */ {kOpCheckLow, kWxEnd},
    /* 52 */ {kOpApply, kWxEnd},
    /* 53 */ {kOpReset, kWxEnd},
};
// Index of the script holding only kOpReset; receive runs it when a byte matches no rule outside
// the STX wait.
constexpr std::uint8_t kWx500ResetScript = 53;

// Bytes lo..hi inclusive move the machine to state next and run the script at index script.
struct Wx500Rule {
    std::uint8_t lo;
    std::uint8_t hi;
    std::uint8_t next;
    std::uint8_t script;
};

// The first argument is the highest digit accepted and the low bound is always '0': WX_DIGIT('4',
// ...) admits '0'..'4', so a three-digit field led by it reaches at most 499.
#define WX_DIGIT(first, next, script) {'0', first, next, script}
// Lets a rule for a full 0..9 digit be written as WX_DIGIT(kD9, ...).
constexpr std::uint8_t kD9 = '9';

// The rules, grouped by state in state order.
constexpr Wx500Rule kWx500Rules[] = {
    // wait for STX
    {kWx500Stx, kWx500Stx, kWxAfterStx, 2},
    // after STX
    {'%', '%', kWxLetter, 3},
    // letter
    {'A', 'A', kWxA0, 1},
    {'B', 'B', kWxGroupCr, 4},
    {'D', 'D', kWxSysFirst, 5},
    {'E', 'E', kWxE0, 6},
    {'H', 'H', kWxH0, 1},
    {'I', 'I', kWxI0, 1},
    {'L', 'L', kWxL0, 1},
    {'R', 'R', kWxGroupCr, 7},
    {'S', 'S', kWxS0, 8},
    {'T', 'T', kWxT0, 1},
    {'V', 'V', kWxV0, 1},
    // A: range d[0-4]dd, bearing d[0-3]dd
    WX_DIGIT('4', kWxA1, 9),
    WX_DIGIT(kD9, kWxA2, 10),
    WX_DIGIT(kD9, kWxA3, 11),
    WX_DIGIT('3', kWxA4, 12),
    WX_DIGIT(kD9, kWxA5, 13),
    WX_DIGIT(kD9, kWxGroupCr, 14),
    // E: dd
    WX_DIGIT(kD9, kWxE1, 15),
    WX_DIGIT(kD9, kWxGroupCr, 16),
    // H: dddd
    WX_DIGIT(kD9, kWxH1, 17),
    WX_DIGIT(kD9, kWxH2, 18),
    WX_DIGIT(kD9, kWxH3, 18),
    WX_DIGIT(kD9, kWxGroupCr, 19),
    // I: class, mode, two status bytes
    {'F', 'F', kWxI1, 20},
    {'P', 'P', kWxI1, 20},
    {'R', 'R', kWxI1, 20},
    {'A', 'E', kWxI2, 21},
    {0x40, 0x5F, kWxI3, 22},
    {0x40, 0x5F, kWxGroupCr, 23},
    // L: '1', dd, dd, ddd
    {'1', '1', kWxL1, 1},
    WX_DIGIT(kD9, kWxL2, 24),
    WX_DIGIT(kD9, kWxL3, 25),
    WX_DIGIT(kD9, kWxL4, 26),
    WX_DIGIT(kD9, kWxL5, 27),
    WX_DIGIT(kD9, kWxL6, 28),
    WX_DIGIT(kD9, kWxL7, 29),
    WX_DIGIT(kD9, kWxLBlockFirst, 30),
    // L block: any byte
    {0x00, 0xFF, kWxLBlock, 31},
    {0x00, 0xFF, kWxLBlock, 32},
    // S: first range d[0-2]dd, bearing d[0-3]dd, second range d[0-4]dd
    WX_DIGIT('2', kWxS1, 33),
    WX_DIGIT(kD9, kWxS2, 34),
    WX_DIGIT(kD9, kWxS3, 35),
    WX_DIGIT('3', kWxS4, 36),
    WX_DIGIT(kD9, kWxS5, 37),
    WX_DIGIT(kD9, kWxS6, 38),
    WX_DIGIT('4', kWxS7, 39),
    WX_DIGIT(kD9, kWxS8, 40),
    WX_DIGIT(kD9, kWxGroupCr, 41),
    // T: ddddd
    WX_DIGIT(kD9, kWxT1, 42),
    WX_DIGIT(kD9, kWxT2, 43),
    WX_DIGIT(kD9, kWxT3, 43),
    WX_DIGIT(kD9, kWxT4, 43),
    WX_DIGIT(kD9, kWxGroupCr, 44),
    // V: 'B', five bytes 0x20-0x7F
    {'B', 'B', kWxV1, 1},
    {0x20, 0x7F, kWxV2, 45},
    {0x20, 0x7F, kWxV3, 46},
    {0x20, 0x7F, kWxV4, 46},
    {0x20, 0x7F, kWxV5, 46},
    {0x20, 0x7F, kWxGroupCr, 47},
    // system data: CR or 0x20-0x7F (first byte, then the others)
    {kWx500Cr, kWx500Cr, kWxSys, 48},
    {0x20, 0x7F, kWxSys, 48},
    {kWx500Cr, kWx500Cr, kWxSys, 49},
    {0x20, 0x7F, kWxSys, 49},
    // group CR
    {kWx500Cr, kWx500Cr, kWxAfterCr, 1},
    // after CR
    {'%', '%', kWxLetter, 1},
    {'.', '.', kWxCkHigh, 0},
    // checksum digits
    {'0', '9', kWxCkLow, 50},
    {'A', 'Z', kWxCkLow, 50},
    {'0', '9', kWxAfterCk, 51},
    {'A', 'Z', kWxAfterCk, 51},
    // after the checksum
    {kWx500Etx, kWx500Etx, kWxWaitStx, 52},
};
#undef WX_DIGIT

// Rules per state, in state order (their sum is the size of kWx500Rules).
constexpr std::uint8_t kWx500RuleCounts[kWxStateCount] = {
    1, 1, 11,              // wait STX, after STX, letter
    1, 1, 1, 1, 1, 1,      // A
    1, 1,                  // E
    1, 1, 1, 1,            // H
    3, 1, 1, 1,            // I
    1, 1, 1, 1, 1, 1, 1, 1,  // L
    1, 1,                  // L block
    1, 1, 1, 1, 1, 1, 1, 1, 1,  // S
    1, 1, 1, 1, 1,         // T
    1, 1, 1, 1, 1, 1,      // V
    2, 2,                  // system data
    1, 2, 2, 2, 1,         // group CR, after CR, checksum high, low, after checksum
};

// first[s] is the index in kWx500Rules of state s's first rule and count[s] is how many follow;
// with 73 rules both fit a byte.
struct Wx500StateRules {
    std::uint8_t first[kWxStateCount];
    std::uint8_t count[kWxStateCount];
};

// Builds the table at compile time as running sums of kWx500RuleCounts: the STX wait starts at 0,
// the state after STX at 1, and the letter state at 2 with 11 rules, so kWxA0 starts at 13.
constexpr Wx500StateRules makeWx500StateRules()
{
    Wx500StateRules t{};
    unsigned at = 0;
    for (unsigned s = 0; s < kWxStateCount; ++s) {
        t.first[s] = static_cast<std::uint8_t>(at);
        t.count[s] = kWx500RuleCounts[s];
        at += kWx500RuleCounts[s];
    }
    return t;
}
constexpr Wx500StateRules kWx500StateRules = makeWx500StateRules();

constexpr unsigned sumWx500RuleCounts()
{
    unsigned n = 0;
    for (std::uint8_t c : kWx500RuleCounts) n += c;
    return n;
}
// This checks only the total; a count moved from one state to another keeps the sum and would
// still send bytes to the wrong rules.
static_assert(sumWx500RuleCounts() == sizeof kWx500Rules / sizeof kWx500Rules[0],
              "every state's rules are counted");

// Called only with bytes the checksum rules admitted, '0'..'9' or 'A'..'Z': 'F' gives 15, while
// 'G'..'Z' give 16..35, which the checksum ops turn into a value that cannot match.
constexpr std::uint32_t wx500HexValue(std::uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10u; }

// Uppercase digits for the outgoing checksum, matching the uppercase-only checksum rules on the
// receive side.
constexpr char kWx500HexDigits[] = "0123456789ABCDEF";

}  // namespace

// ---- life ---------------------------------------------------------------------------------------

WX500::WX500() { resetReceiveMachine(); }

// Both threads are stopped and joined before the members they use are destroyed.
WX500::~WX500()
{
    detachReader();
    detachWriter();
}

// ---- binding ------------------------------------------------------------------------------------

void WX500::attachReader(SerialPort* port)
{
    // Any earlier binding is undone first, so attaching twice never leaves two reader threads.
    detachReader();
    if (!port || !port->startInput()) return;
    // The timeout and last-data tick are primed here; applyMessage refreshes the tick on every
    // message with a correct checksum.
    port->dataTimeoutMs.store(kDataTimeoutMs, kRelaxed);
    port->lastDataTick.store(host::tick(), kRelaxed);
    // The rings must exist before the thread can store strikes into them.
    ensureStrikeRings();
    // The port is published before the run flag because readerMain checks the flag and only then
    // loads the port.
    readPort_.store(port, kRelease);
    readerRun_.store(true, kRelease);
    // If the thread cannot start, the binding is rolled back and input stopped, so hasReader stays
    // false.
    if (!reader_.start(kWx500ReaderName, [this] { readerMain(); }, host::kPriorityHighest)) {
        readerRun_.store(false, kRelease);
        readPort_.store(nullptr, kRelease);
        port->stopInput();
    }
}

void WX500::attachWriter(SerialPort* port)
{
    detachWriter();
    if (!port || !port->startOutput()) return;
    port->dataTimeoutMs.store(kDataTimeoutMs, kRelaxed);
    port->lastDataTick.store(host::tick(), kRelaxed);
    writePort_.store(port, kRelease);
    writerRun_.store(true, kRelease);
    if (!writer_.start(kWx500WriterName, [this] { writerMain(); }, host::kPriorityHighest)) {
        writerRun_.store(false, kRelease);
        writePort_.store(nullptr, kRelease);
        port->stopOutput();
    }
}

void WX500::detachReader()
{
    // Clearing the flag first makes the loop exit once its blocking read has been cancelled.
    readerRun_.store(false, kRelease);
    if (reader_.started()) {
        if (SerialPort* port = readPort_.load(std::memory_order_acquire)) port->cancelRead();
        reader_.wait(host::kInfinite);
        reader_.close();
    }
    // exchange gives the port to one caller only, so stopInput runs at most once per binding.
    if (SerialPort* port = readPort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopInput();
}

void WX500::detachWriter()
{
    writerRun_.store(false, kRelease);
    // The writer sleeps on this auto-reset event with no timeout; setting it lets the writer see
    // the cleared flag and leave.
    writerWake_.set();
    if (writer_.started()) {
        writer_.wait(host::kInfinite);
        writer_.close();
    }
    if (SerialPort* port = writePort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

// ---- reader -------------------------------------------------------------------------------------

void WX500::readerMain()
{
    // Created on the thread itself, so the watchdog client carries this thread's id for the whole
    // loop.
    WatchdogClient client(kWx500ReaderName, host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    // If a detach cleared the flag before the thread got going, the thread returns at once.
    if (!readerRun_.load(kAcquire)) return;
    SerialPort* port = readPort_.load(kAcquire);
    runGuardedRegion(kWx500ReaderRegionFirst, kWx500ReaderRegionLast, [&] { readLoop(client, port); });
}

void WX500::readLoop(WatchdogClient& client, SerialPort* port)
{
    while (port && readerRun_.load(kAcquire)) {
        // Each pass renews the watchdog deadline with kWatchdogMs (15000 ms), even when the
        // previous read brought nothing.
        client.kick(kWatchdogMs, 0);
        std::uint32_t count = 0;
        // A failed read ends the thread; the detector state stays and ages out at its readers.
        if (!port->read(readBuffer_, sizeof readBuffer_, count)) break;
        // Keeps a count reported larger than the buffer from reaching the recorder or the machine.
        if (count > sizeof readBuffer_) count = sizeof readBuffer_;
        if (count == 0) continue;
        // Bytes are recorded raw, in the chunks they arrived in, on channel kDemoChannel (18),
        // before any parsing.
        if (gDemoRecording.load(kRelaxed)) {
            if (DemoRecorder* recorder = gDemoRecorder) recorder->record(kDemoChannel, readBuffer_, count);
        }
        // The machine keeps its state between calls, so a message split over several reads
        // continues where the last read ended.
        receive(readBuffer_, count);
    }
}

// ---- receive machine ----------------------------------------------------------------------------

void WX500::resetReceiveMachine()
{
    // depth_ 0 empties the return stack used by the D and L groups; flags_ and the strike and
    // fault indexes are cleared at the next STX.
    state_ = kWxWaitStx;
    depth_ = 0;
}

void WX500::receive(const std::uint8_t* bytes, std::size_t count)
{
    if (!bytes) return;
    // These pointers describe this call's bytes only and are cleared on return.
    inNext_ = bytes;
    inEnd_ = bytes + count;
    inLimit_ = inEnd_;
    while (inNext_ < inEnd_) {
        const std::uint8_t byte = *inNext_++;
        // A state_ outside the tables is handled as the STX wait, so it cannot index past them.
        const std::uint32_t state = state_ < kWxStateCount ? state_ : static_cast<std::uint32_t>(kWxWaitStx);
        const Wx500Rule* rule = kWx500Rules + kWx500StateRules.first[state];
        const Wx500Rule* const last = rule + kWx500StateRules.count[state];
        // The first rule whose range holds the byte wins; the ranges within one state do not
        // overlap, so at most one can match.
        for (; rule != last; ++rule) {
            if (byte >= rule->lo && byte <= rule->hi) break;
        }
        if (rule == last) {
            // The wait for STX ignores other bytes; anywhere else a wrong byte abandons the
            // message and is not looked at again.
            if (state != kWxWaitStx) runScript(kWx500ResetScript, byte);
            continue;
        }
        // state_ is set before the script runs, so ops such as kOpEnterSys, kOpEnterLBlock,
        // kOpSysAppend, kOpLAppend, kOpAfterStx, kOpReset and kOpApply can replace the rule's next
        // state.
        state_ = rule->next;
        runScript(rule->script, byte);
    }
    inNext_ = inEnd_ = inLimit_ = nullptr;
}

// Runs the ops in order up to kWxEnd; digit is byte - '0', which only the digit ops use, and their
// rules admit only digits.
void WX500::runScript(std::uint8_t script, std::uint8_t byte)
{
    const std::uint32_t digit = static_cast<std::uint32_t>(byte) - '0';
    for (const std::uint8_t* op = kWx500Scripts[script]; *op != kWxEnd; ++op) {
        // Recomputed for each op so an index change is seen by the ops after it; index -1 (no S or
        // E group yet) maps to slot 0.
        Wx500Strike& strike = strikes_[strikeIndex_ < 0 ? 0 : strikeIndex_];
        std::uint8_t& fault = msgFaults_[faultIndex_ < 0 ? 0 : faultIndex_];
        switch (*op) {
        case kOpSumZero: sum_ = 0; break;
        // The sum wraps mod 256. It starts at the first '%' (script 3) and takes every byte
        // through the last CR, but not '.', the checksum digits or ETX. For example '%', 'B', CR
        // sums 0x25 + 0x42 + 0x0D = 0x74, so the frame ends '.', '7', '4', ETX.
        case kOpSumAdd: sum_ = static_cast<std::uint8_t>(sum_ + byte); break;
        // Runs on STX, so a new message starts with no groups flagged and no strikes or faults
        // counted.
        case kOpClearMessage:
            flags_ = 0;
            strikeIndex_ = -1;
            faultIndex_ = -1;
            break;
        case kOpReset: resetReceiveMachine(); break;
        case kOpCheckHigh:
            receivedSum_ = wx500HexValue(byte);
            // A letter past 'F' can never match the sum.
            receivedSum_ = receivedSum_ > 15 ? 0x1000 : receivedSum_ << 4;
            break;
        case kOpCheckLow: {
            const std::uint32_t low = wx500HexValue(byte);
            // An invalid low digit, or an invalid high digit already at 0x1000, keeps receivedSum_
            // above 0xFF, so it never equals the 8-bit sum_.
            receivedSum_ = low > 15 ? 0x1000 : receivedSum_ | low;
            break;
        }
        // S150180320 gives first range 150, bearing 180 and second range 320; the capped leading
        // digits keep the fields within 0..299, 0..399 and 0..499.
        case kOpFirstRange100: strike.firstRange = digit * 100; break;
        case kOpFirstRange10: strike.firstRange += digit * 10; break;
        case kOpFirstRange1: strike.firstRange += digit; break;
        case kOpBearing100: strike.bearing = digit * 100; break;
        case kOpBearing10: strike.bearing += digit * 10; break;
        case kOpBearing1: strike.bearing += digit; break;
        case kOpSecondRange100: strike.secondRange = digit * 100; break;
        case kOpSecondRange10: strike.secondRange += digit * 10; break;
        case kOpSecondRange1: strike.secondRange += digit; break;
        // The A group sends range first and bearing second: A250090 gives test range 250 and test
        // bearing 90.
        case kOpTestBearing100: testBearing_ = digit * 100; break;
        case kOpTestBearing10: testBearing_ += digit * 10; break;
        case kOpTestBearing1: testBearing_ += digit; break;
        case kOpTestRange100: testRange_ = digit * 100; break;
        case kOpTestRange10: testRange_ += digit * 10; break;
        case kOpTestRange1: testRange_ += digit; break;
        // Two digits, so a code of 0..99 fits the byte; each E group fills the slot that
        // kOpNextFault chose for it.
        case kOpFault10: fault = static_cast<std::uint8_t>(digit * 10); break;
        case kOpFault1: fault = static_cast<std::uint8_t>(fault + digit); break;
        case kOpVersionStart:
            // The V group's first field, 'B', is the text's first character.
            msgVersion_[0] = 'B';
            msgVersionFill_ = 1;
            break;
        case kOpVersionAppend:
            // Keeps the last byte free for the terminator; 'B' plus five characters leaves the
            // fill at 6.
            if (msgVersionFill_ < kWx500VersionBytes - 1) msgVersion_[msgVersionFill_++] = static_cast<char>(byte);
            break;
        // After a well-formed V group msgVersionFill_ is 6, so the text is 'B', five characters
        // and a zero.
        case kOpVersionEnd: msgVersion_[msgVersionFill_] = 0; break;
        case kOpTriggerFirst: msgTriggerCount_ = digit; break;
        // Five digits give at most 99999.
        case kOpTriggerNext: msgTriggerCount_ = msgTriggerCount_ * 10 + digit; break;
        case kOpHeadingFirst: msgHeading_ = digit; break;
        // Four digits allow up to 9999; hasValidHeading rejects anything above 3599.
        case kOpHeadingNext: msgHeading_ = msgHeading_ * 10 + digit; break;
        // Runs on a D group's first byte, so each D group's block is filled from its start.
        case kOpSysStart: systemDataFill_ = 0; break;
        case kOpSysAppend:
            if (systemDataFill_ < kWx500SystemDataBytes) systemDataBlock_[systemDataFill_++] = static_cast<char>(byte);
            // The block ends after exactly 350 bytes: the flag is set and the state returns to the
            // popped group CR, so the 351st byte must be CR.
            if (systemDataFill_ >= kWx500SystemDataBytes) {
                flags_ |= kWx500FlagD;
                state_ = depth_ > 0 ? stack_[--depth_] : static_cast<std::uint32_t>(kWxGroupCr);
            }
            break;
        case kOpLStart: lFill_ = 0; break;
        case kOpLAppend:
            // The block keeps at most its size; further bytes are only summed.
            if (lFill_ < kWx500LBlockBytes) lBlock_[lFill_] = byte;
            ++lFill_;
            // Block rules take any byte 0x00..0xFF, STX, ETX and CR included; lLength_ is at most
            // 999 from three digits, and the block ends on its lLength_-th byte.
            if (lFill_ >= lLength_) state_ = depth_ > 0 ? stack_[--depth_] : static_cast<std::uint32_t>(kWxGroupCr);
            break;
        // The two digit pairs after the L group's '1' each become 0..99.
        case kOpLPair0High: lDigits_[0] = static_cast<std::uint8_t>(digit * 10); break;
        case kOpLPair0Low: lDigits_[0] = static_cast<std::uint8_t>(lDigits_[0] + digit); break;
        case kOpLPair1High: lDigits_[1] = static_cast<std::uint8_t>(digit * 10); break;
        case kOpLPair1Low: lDigits_[1] = static_cast<std::uint8_t>(lDigits_[1] + digit); break;
        case kOpLCount100: lLength_ = digit * 100; break;
        case kOpLCount10: lLength_ += digit * 10; break;
        case kOpLCount1: lLength_ += digit; break;
        // Needs the complete lLength_, so it follows kOpLCount1 in script 30.
        case kOpEnterLBlock:
            // A block of no bytes has nothing to wait for: straight on to the group's CR.
            if (lLength_ == 0 || depth_ >= kWx500StackDepth) {
                state_ = kWxGroupCr;
            } else {
                stack_[depth_++] = kWxGroupCr;
                state_ = kWxLBlockFirst;
            }
            break;
        case kOpFaultClass: msgFaultClass_ = static_cast<char>(byte); break;
        case kOpModeLetter: msgModeLetter_ = static_cast<char>(byte); break;
        // Status bytes arrive as 0x40..0x5F and are kept as 0..31; for example 'H' (0x48) becomes
        // 8.
        case kOpStatus1: msgStatus1_ = static_cast<std::uint8_t>(byte - 0x40); break;
        case kOpStatus2: msgStatus2_ = static_cast<std::uint8_t>(byte - 0x40); break;
        case kOpFlagI: flags_ |= kWx500FlagI; break;
        case kOpNextStrike:
            // Each S group takes the next of 40 slots; from the 41st on, the last slot is written
            // again.
            if (strikeIndex_ < kWx500MaxStrikes - 1) ++strikeIndex_;
            break;
        case kOpFlagS: flags_ |= kWx500FlagS; break;
        case kOpFlagA: flags_ |= kWx500FlagA; break;
        case kOpNextFault:
            // Each E group takes the next of 5 slots; from the 6th on, the last slot is written
            // again.
            if (faultIndex_ < kWx500MaxFaults - 1) ++faultIndex_;
            break;
        case kOpFlagE: flags_ |= kWx500FlagE; break;
        case kOpFlagV: flags_ |= kWx500FlagV; break;
        case kOpFlagT: flags_ |= kWx500FlagT; break;
        case kOpFlagB: flags_ |= kWx500FlagB; break;
        case kOpFlagH: flags_ |= kWx500FlagH; break;
        // The return to the group CR is pushed only when the stack has room; without room, the pop
        // in kOpSysAppend falls back to kWxGroupCr anyway.
        case kOpEnterSys:
            if (depth_ < kWx500StackDepth) stack_[depth_++] = kWxGroupCr;
            state_ = kWxSysFirst;
            break;
        case kOpFlagL: flags_ |= kWx500FlagL; break;
        case kOpFlagR: flags_ |= kWx500FlagR; break;
        case kOpApply:
            // Only a matching checksum applies the message; either way the machine goes back to
            // waiting for STX.
            if (receivedSum_ == sum_) applyMessage();
            resetReceiveMachine();
            break;
        case kOpAfterStx:
            // Reached only from the STX wait; the stack is emptied for the new message.
            depth_ = 0;
            state_ = kWxAfterStx;
            break;
        default: break;
        }
    }
}

// ---- applying a message -------------------------------------------------------------------------

void WX500::applyMessage()
{
    // Runs on the reader thread once the checksum matched; a valid message also counts as data for
    // the port's timeout.
    host::Tick now = host::tick();
    if (SerialPort* port = readPort_.load(kAcquire)) port->lastDataTick.store(now, kRelaxed);
    const std::uint32_t flags = flags_;

    if (flags & kWx500FlagI) {
        faultClass_.store(static_cast<std::uint8_t>(msgFaultClass_), kRelaxed);
        modeLetter_.store(static_cast<std::uint8_t>(msgModeLetter_), kRelaxed);
        statusByte1_.store(msgStatus1_, kRelaxed);
        statusByte2_.store(msgStatus2_, kRelaxed);
        headingRequests_.store(0, kRelaxed);
        statusTick_.store(now, kRelease);
    }
    if (flags & kWx500FlagH) {
        heading_.store(msgHeading_, kRelaxed);
        headingTick_.store(now, kRelease);
    }
    // An R group queues II1 for the writer; it also copies the last detector heading into
    // headingToSend_, which a pending H command then sends.
    if (flags & kWx500FlagR) {
        headingRequests_.fetch_add(1, kRelaxed);
        {
            std::lock_guard<host::Mutex> hold(commandMutex_);
            headingToSend_ = heading_.load(kRelaxed);
            pending_ |= kWx500CmdHeadingRequest;
        }
        writerWake_.set();
    }
    // A B group empties the store before this message's strikes are stored below.
    if (flags & kWx500FlagB) clearStrikeStore();
    // All strike-store work for one message is done under one hold of strikeMutex, so the map
    // never sees it half done.
    if (flags & (kWx500FlagS | kWx500FlagI | kWx500FlagA)) {
        std::lock_guard<host::Mutex> hold(strikeMutex);
        if (flags & kWx500FlagS) {
            storeMessageStrikes((flags & kWx500FlagH) != 0);
        } else if (flags & kWx500FlagI) {
            clearCurrentBucket();
        }
        if (flags & (kWx500FlagS | kWx500FlagI)) advanceRates();
        if ((flags & kWx500FlagA) && modeLetter() == 'C') setTestStrike(testRange_, testBearing_);
    }
    if (flags & kWx500FlagT) triggerCount_.store(msgTriggerCount_, kRelaxed);
    if (flags & kWx500FlagE) {
        headingRequests_.store(0, kRelaxed);
        // count is 1..5 here, because an E group moved faultIndex_ to at least 0; slots past it
        // are zeroed.
        const int count = faultIndex_ + 1;
        for (int i = 0; i < kWx500MaxFaults; ++i) faultCodes_[i].store(i < count ? msgFaults_[i] : 0, kRelaxed);
        faultCount_.store(static_cast<std::uint32_t>(count), kRelaxed);
    } else {
        // Any valid message without an E group empties the fault list.
        faultCount_.store(0, kRelaxed);
    }
    if (flags & kWx500FlagV) {
        // The text is taken only from a message whose checksum was right.
        for (std::size_t i = 0; i < kWx500VersionBytes; ++i)
            version_[i].store(i < msgVersionFill_ ? msgVersion_[i] : '\0', kRelaxed);
        // The release store follows the characters, so a thread that reads 6 from versionLength()
        // also sees the text.
        versionLength_.store(6, kRelease);
    }
    if (flags & kWx500FlagD) {
        std::lock_guard<host::Mutex> hold(systemDataMutex_);
        // Copied under the mutex so a reader holding it sees one whole block; the D flag is set
        // only once all 350 bytes arrived.
        std::memcpy(systemDataCopy_, systemDataBlock_, sizeof systemDataCopy_);
        systemDataTick_.store(now, kRelaxed);
    }
}

// ---- commands -----------------------------------------------------------------------------------

void WX500::queueCommand(std::uint32_t bit)
{
    // Caller holds commandMutex_; bits accumulate until takeCommandMessage takes them all.
    pending_ |= bit;
}

void WX500::sendHeading(unsigned tenthsOfDegree)
{
    const int rule = gSendHeading.load(kRelaxed);
    if (rule == 0) return;
    // "Auto": only while the detector takes its heading from the serial line.
    if (rule == 2 && ((statusByte1() >> 3) & 3) != 3) return;
    {
        std::lock_guard<host::Mutex> hold(commandMutex_);
        // Taken mod 3600, so 3605 tenths becomes 5 and is sent as H0005.
        headingToSend_ = tenthsOfDegree % 3600;
        queueCommand(kWx500CmdHeading);
    }
    writerWake_.set();
}

void WX500::setMode(char option)
{
    // Options 'A'..'E' map to 'W', 'N', 'S', 'D', 'T': setMode('C') sends WS and a CR.
    static constexpr char kModeCommands[] = {'W', 'N', 'S', 'D', 'T'};
    if (option < 'A' || option > 'E') return;
    {
        std::lock_guard<host::Mutex> hold(commandMutex_);
        modeCommand_ = kModeCommands[option - 'A'];
        queueCommand(kWx500CmdMode);
    }
    writerWake_.set();
}

void WX500::setAntennaMount(char mount)
{
    if (mount != 'T' && mount != 'B') return;
    {
        std::lock_guard<host::Mutex> hold(commandMutex_);
        antennaCommand_ = mount;
        queueCommand(kWx500CmdAntenna);
    }
    writerWake_.set();
}

void WX500::setStabilization(char enable)
{
    if (enable != 'E' && enable != 'D') return;
    {
        std::lock_guard<host::Mutex> hold(commandMutex_);
        stabilizationCommand_ = enable;
        queueCommand(kWx500CmdStabilization);
    }
    writerWake_.set();
}

void WX500::requestDataPage(char page)
{
    // The page letter travels as one printable byte.
    if (page < 0x21 || page > 0x7E) return;
    {
        std::lock_guard<host::Mutex> hold(commandMutex_);
        dataPageCommand_ = page;
        queueCommand(kWx500CmdDataPage);
    }
    writerWake_.set();
}

void WX500::queueClearCommand()
{
    {
        std::lock_guard<host::Mutex> hold(commandMutex_);
        queueCommand(kWx500CmdClear);
    }
    writerWake_.set();
}

std::uint32_t WX500::pendingCommands() const
{
    std::lock_guard<host::Mutex> hold(commandMutex_);
    return pending_;
}

std::size_t WX500::takeCommandMessage(std::uint8_t* out, std::size_t room)
{
    // Bits and values are copied under one lock, so each command goes out with the value that was
    // set along with its bit.
    std::uint32_t bits = 0;
    std::uint32_t heading = 0;
    char mode = 0, page = 0, stabilization = 0, antenna = 0;
    {
        std::lock_guard<host::Mutex> hold(commandMutex_);
        bits = pending_;
        pending_ = 0;
        heading = headingToSend_;
        mode = modeCommand_;
        page = dataPageCommand_;
        stabilization = stabilizationCommand_;
        antenna = antennaCommand_;
    }
    // The pending bits are already cleared at this point, so a call with no buffer or less than 32
    // bytes of room drops them.
    if (bits == 0 || !out || room < kWx500CommandMessageMax) return 0;
    char text[kWx500CommandMessageMax] = {};
    std::size_t n = 0;
    // put stops at the buffer's end. With every command pending the text is 24 bytes: II1 (4), C
    // (2), H with four digits (6) and four two-letter commands (12), each counted with its CR.
    auto put = [&](const char* s) {
        while (*s && n < sizeof text) text[n++] = *s++;
    };
    auto putCommand = [&](char letter, char value) {
        const char command[] = {letter, value, '\r', 0};
        put(command);
    };
    if (bits & kWx500CmdHeadingRequest) put("II1\r");
    if (bits & kWx500CmdClear) put("C\r");
    if (bits & kWx500CmdHeading) {
        char h[8];
        // heading is below 3600, so %04u writes exactly four digits and the whole command plus its
        // zero fits in 7 bytes.
        std::snprintf(h, sizeof h, "H%04u\r", static_cast<unsigned>(heading % 3600));
        put(h);
    }
    if (bits & kWx500CmdMode) putCommand('W', mode);
    if (bits & kWx500CmdDataPage) putCommand('D', page);
    if (bits & kWx500CmdStabilization) putCommand('E', stabilization);
    if (bits & kWx500CmdAntenna) putCommand('A', antenna);
    // The outgoing checksum covers only the command text, not STX. A lone clear, 'C' and CR, sums
    // 0x43 + 0x0D = 0x50 and goes out as STX, C, CR, '.', '5', '0', ETX.
    std::uint8_t sum = 0;
    std::size_t at = 0;
    out[at++] = kWx500Stx;
    for (std::size_t i = 0; i < n; ++i) {
        out[at++] = static_cast<std::uint8_t>(text[i]);
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(text[i]));
    }
    out[at++] = '.';
    out[at++] = static_cast<std::uint8_t>(kWx500HexDigits[sum >> 4]);
    out[at++] = static_cast<std::uint8_t>(kWx500HexDigits[sum & 0x0F]);
    out[at++] = kWx500Etx;
    // At most 1 + 24 + 4 = 29 bytes, within kWx500CommandMessageMax.
    return at;
}

// ---- writer -------------------------------------------------------------------------------------

void WX500::writerMain()
{
    // Like the reader, the watchdog client is created on the thread itself before the run flag is
    // checked.
    WatchdogClient client(kWx500WriterName, host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    if (!writerRun_.load(kAcquire)) return;
    SerialPort* port = writePort_.load(kAcquire);
    runGuardedRegion(kWx500WriterRegionFirst, kWx500WriterRegionLast, [&] { writeLoop(client, port); });
}

void WX500::writeLoop(WatchdogClient& client, SerialPort* port)
{
    while (port && writerRun_.load(kAcquire)) {
        // The wait for work is not watched: the detector may need no command for hours.
        client.unwatch();
        writerWake_.wait(host::kInfinite);
        client.kick(kWatchdogMs, 0);
        // detachWriter sets the event after clearing the flag; this check keeps that wake from
        // sending anything.
        if (!writerRun_.load(kAcquire)) break;
        std::uint8_t message[kWx500CommandMessageMax];
        const std::size_t size = takeCommandMessage(message, sizeof message);
        // A wake with nothing pending, such as one whose bits an earlier message already took,
        // sends nothing.
        if (size == 0) continue;
        std::uint32_t written = 0;
        port->write(message, static_cast<std::uint32_t>(size), written);
    }
}

// ---- detector state -----------------------------------------------------------------------------

bool WX500::statusFresh(host::Tick now) const
{
    const host::Tick stamp = lastStatusTick();
    return stamp != 0 && host::isWithin(now, stamp, kFreshMs);
}

bool WX500::hasValidHeading() const
{
    // Status byte 2 must have bit 2 set; a received 'D' (0x44) is stored as 4, which sets it.
    return (statusByte2() & 0x04) != 0 && detectorHeading() <= 3599 && statusFresh(host::tick());
}

const char* WX500::headingSourceText() const
{
    static constexpr const char* kSources[] = {"None", "Stepper", "Synchro", "Serial"};
    // Status bytes are 0..31, so bits 3-4 always index one of the four names: 'X' (0x58), stored
    // as 24, gives 3, "Serial".
    return kSources[(statusByte1() >> 3) & 3];
}

void WX500::copyVersionText(char (&out)[kWx500VersionBytes]) const
{
    // A version length of 0 means no V group has been applied, so the text is empty.
    if (versionLength() == 0) {
        out[0] = 0;
        return;
    }
    for (std::size_t i = 0; i < kWx500VersionBytes; ++i) out[i] = version_[i].load(kRelaxed);
    // The stored text already ends at index 6; this terminator keeps out zero-terminated whatever
    // the atomics hold.
    out[kWx500VersionBytes - 1] = 0;
}

// The version's first character, always 'B' once a V group has been applied.
char WX500::modelLetter() const { return versionLength() != 0 ? version_[0].load(kRelaxed) : '\0'; }
