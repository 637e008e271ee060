// The WX-500's strike store (the ahead and behind rings), its strike rates, the fault reports of
// the STATUS window and the detector's status picture for the power-up page.
//
// Threads: the reader thread stores and counts strikes and advances the rates under the strike
// mutex; the UI thread clears them (CLEAR WX500) under the same mutex; the map draws from the
// rings and reads the rates under it. The fault list is written by the reader thread alone and
// read here without a lock (single atomic words). The status picture belongs to the UI thread.
#include "traffic_wx/wx500.h"
#include "traffic_wx/wx500_strikes.h"

#include "base/frame_flags.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/palette.h"
#include "host/time.h"
#include "menus/status_window.h"
#include "plan/map_view_state.h"
#include "sensors/air_data_values.h"
#include "settings/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <mutex>
#include <new>
#include <string>

namespace {

// Strikes stored more than this long ago may give their block to new ones.
constexpr std::uint32_t kWx500StrikeKeepMs = 180000;
constexpr std::uint32_t kWx500FullCircleTenths = 3600;
// The WX-500 view's ranges (nm) of rate entries 12 to 15 and, ahead only, 16 to 19.
constexpr std::uint32_t kWx500ViewRangesNm[4] = {25, 50, 100, 200};
// Rate entries below 12 take their range from the map's range table. Entries from 12 on take their
// range from kWx500ViewRangesNm.
constexpr int kWx500FirstViewEntry = 12;
// From this entry on, countStrike counts only strikes inside the 60-degree forward arc. Strikes
// behind or abeam never reach these entries.
constexpr int kWx500FirstAheadEntry = 16;

// Allocations of strike blocks still to fail (tests).
std::atomic<int> gWx500FailingBlockAllocations{0};

// Simulates allocation failure for tests. While the counter is positive, each call uses up one
// count and returns null. Otherwise it uses nothrow new, so a real shortage also gives null and
// never throws. Callers must handle null in both cases.
Wx500StrikeBlock* allocateWx500StrikeBlock()
{
    if (gWx500FailingBlockAllocations.load(kRelaxed) > 0) {
        gWx500FailingBlockAllocations.fetch_sub(1, kRelaxed);
        return nullptr;
    }
    return new (std::nothrow) Wx500StrikeBlock;
}

// The ahead ring takes relative bearings 0 to 90 and 270 to 359, the behind ring 91 to 269.
bool isAheadBearing(std::uint32_t relative) { return relative <= 90 || relative >= 270; }
// Ahead within 60 degrees: below 61 or 300 and above.
bool isWithinForwardArc(std::uint32_t relative) { return relative < 61 || relative >= 300; }

// Entries below 12 convert the map range table entry from user units to nautical miles, with a
// negative result clamped to 0. Entries from 12 on cycle through 25/50/100/200. For example, entry
// 13 gives (13-12)%4 = 1, which is 50 nm. Entry 17 gives (17-12)%4 = 1, also 50 nm. A negative
// entry is not checked; countStrike only passes 0 up to kWx500RateEntries-1.
std::uint32_t wx500RangeLimitNm(int entry)
{
    if (entry < kWx500FirstViewEntry)
        return static_cast<std::uint32_t>(std::max(0, convertUserRangeToNm(MapRangeTable[entry])));
    return kWx500ViewRangesNm[(entry - kWx500FirstViewEntry) % 4];
}

// Radians (a heading or a track) as tenths of a degree, 0 to 3599 (0 for a value that is not a
// number).
std::uint32_t wx500TenthsFromRadians(float radians)
{
    // Multiplying by 57.295776 gives degrees, and by 10 gives tenths. fmod keeps the sign, so the
    // result lies between -3600 and 3600. For example, -0.5 rad is -286.48 tenths, which becomes
    // 3313.52 after adding 3600 and is returned as 3313. An infinite input also comes out of fmod
    // as NaN.
    double tenths = std::fmod(static_cast<double>(radians * 57.295776f) * 10.0, 3600.0);
    if (std::isnan(tenths)) return 0;
    // A tiny negative value plus 3600 can round to exactly 3600.0. The final % wraps that case to
    // 0.
    if (tenths < 0.0) tenths += 3600.0;
    return static_cast<std::uint32_t>(tenths) % kWx500FullCircleTenths;
}

}  // namespace

// Test hook: sets how many of the next block allocations will fail. A count of 0 or less lets all
// of them go through.
void wx500FailBlockAllocations(int count) { gWx500FailingBlockAllocations.store(count, kRelaxed); }

// ---- strike rings -----------------------------------------------------------------------------

Wx500StrikeRing::~Wx500StrikeRing() { freeBlocks(); }

// Walks the chain one block per kRecords records, then indexes inside the block it stopped at. If
// the chain ends first, i % kRecords wraps inside the last block instead of running off the chain.
// firstBlock is dereferenced without a check, so this must only be called on a ring that has
// blocks.
const Wx500Strike& Wx500StrikeRing::at(std::uint32_t i) const
{
    const Wx500StrikeBlock* block = firstBlock;
    while (i >= Wx500StrikeBlock::kRecords && block->next) {
        block = block->next;
        i -= Wx500StrikeBlock::kRecords;
    }
    return block->records[i % Wx500StrikeBlock::kRecords];
}

// Delegates to the const overload and casts the const away. This is sound because *this is not
// const here.
Wx500Strike& Wx500StrikeRing::at(std::uint32_t i)
{
    return const_cast<Wx500Strike&>(static_cast<const Wx500StrikeRing&>(*this).at(i));
}

// Deletes every block of the chain. It then zeroes all indices and capacity, so the ring reads as
// never built. makeWx500RingBlocks can rebuild it later.
void Wx500StrikeRing::freeBlocks()
{
    while (firstBlock) {
        Wx500StrikeBlock* next = firstBlock->next;
        delete firstBlock;
        firstBlock = next;
    }
    oldest = next = capacity = 0;
}

namespace {

// Gives an empty ring its starting blocks; false when they cannot be had (the ring stays empty).
bool makeWx500RingBlocks(Wx500StrikeRing& ring)
{
    // A ring that already has blocks keeps its indices and contents, so it is harmless to call
    // this repeatedly.
    if (ring.firstBlock) return true;
    Wx500StrikeBlock* first = allocateWx500StrikeBlock();
    if (!first) return false;
    // Both blocks or none. If the second allocation fails, the first block is freed so the ring
    // never holds a one-block chain. appendWx500Strike's recycling needs first->next.
    Wx500StrikeBlock* second = allocateWx500StrikeBlock();
    if (!second) {
        delete first;
        return false;
    }
    first->next = second;
    ring.firstBlock = first;
    // oldest == next means empty, so a new ring starts empty with room for two blocks of records.
    ring.oldest = ring.next = 0;
    ring.capacity = 2 * Wx500StrikeBlock::kRecords;
    return true;
}

// Appends one record (its tick already set). The ring grows a block at a time while its oldest
// block holds strikes younger than three minutes; otherwise that block is moved to the end of
// the chain and reused. When no block can be had the ring starts again at record 0.
void appendWx500Strike(Wx500StrikeRing& ring, const Wx500Strike& record, host::Tick now)
{
    // A ring whose blocks could not be made is retried on every store. Until that succeeds, each
    // strike is silently lost. No lock is taken here or in the other ring helpers.
    if (!ring.firstBlock && !makeWx500RingBlocks(ring)) return;  // no memory at all: dropped
    constexpr std::uint32_t kRecords = Wx500StrikeBlock::kRecords;
    Wx500StrikeBlock* block = ring.firstBlock;
    std::uint32_t index = ring.next;
    // ring.next is a record index across the whole chain. The walk turns it into a block and an
    // offset. The loop only keeps going past the last block when next equals capacity, which means
    // the chain is full.
    while (index >= kRecords) {
        if (block->next) {
            block = block->next;
            index -= kRecords;
            continue;
        }
        // The chain is full. Its first block's newest record is its last one.
        Wx500StrikeBlock* first = ring.firstBlock;
        // Records in a block are written in time order, so the first block's last record is its
        // youngest. If even that record is older than 180 s, the whole block may be reused. This
        // needs at least two blocks, which makeWx500RingBlocks always provides.
        if (first->next && host::isOlderThan(now, first->records[kRecords - 1].tick, kWx500StrikeKeepMs)) {
            ring.firstBlock = first->next;
            first->next = nullptr;
            block->next = first;
            block = first;
            index = 0;
            // The moved block now starts at the old capacity minus one block, so next drops by
            // kRecords and oldest shifts the same way, clamped at 0. Example, with N records per
            // block: capacity 2N, next 2N, oldest 0 gives next N and oldest 0. The record is then
            // written at global index N.
            ring.next -= kRecords;
            ring.oldest = ring.oldest >= kRecords ? ring.oldest - kRecords : 0;
            break;
        }
        // A new block is appended after the last one. next already equals the old capacity, which
        // is exactly the new block's first record, so next needs no change.
        Wx500StrikeBlock* grown = allocateWx500StrikeBlock();
        if (!grown) {
            // With no block to be had, writing wraps to record 0 of the first block. oldest is
            // moved off 0 so the ring does not read as empty once next and oldest are compared
            // below.
            block = ring.firstBlock;
            index = 0;
            ring.next = 0;
            if (ring.oldest == 0) ring.oldest = 1;
            break;
        }
        block->next = grown;
        ring.capacity += kRecords;
        block = grown;
        index = 0;
        break;
    }
    block->records[index] = record;
    ++ring.next;
    // When next catches up with oldest, the record at oldest is the next one to be overwritten.
    // oldest then advances and wraps at capacity, so next and oldest meet again only on an empty
    // ring.
    if (ring.next == ring.oldest) {
        ++ring.oldest;
        if (ring.oldest >= ring.capacity) ring.oldest = 0;
    }
}

// Only the indices are reset. The blocks and capacity stay allocated and are reused by later
// strikes without new allocation.
void emptyWx500Ring(Wx500StrikeRing& ring) { ring.oldest = ring.next = 0; }

}  // namespace

// Builds both rings' starting blocks up front under the strike mutex. A ring that cannot get its
// blocks stays empty and is retried on its next store.
void WX500::ensureStrikeRings()
{
    std::lock_guard<host::Mutex> hold(strikeMutex);
    makeWx500RingBlocks(aheadRing);
    makeWx500RingBlocks(behindRing);
}

void WX500::storeStrike(const Wx500Strike& strike, std::uint32_t relativeBearing)
{
    // The incoming tick is overwritten with the store time. The same time is passed on to decide
    // whether old blocks may be recycled.
    const host::Tick now = host::tick();
    Wx500Strike record = strike;
    record.tick = now;
    // The bearing is reduced to 0-359 before choosing the ring. For example, 450 becomes 90 and
    // goes ahead, 275 goes ahead, and 180 goes behind.
    appendWx500Strike(isAheadBearing(relativeBearing % 360) ? aheadRing : behindRing, record, now);
}

// ---- rates ------------------------------------------------------------------------------------

void WX500::countStrike(const Wx500Strike& strike, std::uint32_t relativeBearing)
{
    // The forward arc is 0-60 or 300-359 degrees, which is narrower than the ahead ring's 0-90 /
    // 270-359 split.
    const bool forward = isWithinForwardArc(relativeBearing % 360);
    const bool hasFirstRange = strike.firstRange != kWx500NoFirstRange;
    // Each entry counts the strike into the current bucket when its range is within that entry's
    // limit. Count A uses the first range, skipped when it is absent, and count B uses the second
    // range. Example: first range 40 and second range 30 are counted in neither count for entry 12
    // (25 nm), but in both counts for entry 13 (50 nm).
    for (int k = 0; k < kWx500RateEntries; ++k) {
        if (k >= kWx500FirstAheadEntry && !forward) continue;
        const std::uint32_t limit = wx500RangeLimitNm(k);
        Wx500RateEntry& entry = rates_[k];
        if (hasFirstRange && strike.firstRange <= limit) ++entry.bucketsA[bucketIndex_];
        if (strike.secondRange <= limit) ++entry.bucketsB[bucketIndex_];
    }
}

// Zeroes only the bucket at bucketIndex_ in every entry. Other buckets keep their counts for the
// rate sum. storeMessageStrikes calls this before counting a message, so this bucket holds that
// message's strikes.
void WX500::clearCurrentBucket()
{
    for (Wx500RateEntry& entry : rates_) {
        entry.bucketsA[bucketIndex_] = 0;
        entry.bucketsB[bucketIndex_] = 0;
    }
}

namespace {

// A rate follows a higher count at once and decays by a fifth of the difference.
std::uint32_t nextWx500Rate(std::uint32_t rate, const std::uint32_t (&buckets)[Wx500RateEntry::kBuckets])
{
    // The rate's fresh value is three times the sum of all buckets. For example, 10 strikes gives
    // 30.
    std::uint32_t sum = 0;
    for (std::uint32_t count : buckets) sum += count;
    const std::uint32_t fresh = 3 * sum;
    if (fresh > rate) return fresh;
    // Integer arithmetic keeps four fifths of the excess. Example: rate 100 with fresh 30 gives 30
    // + 70*8/10 = 86. A gap of 1 truncates to 0, so rate 31 with fresh 30 drops straight to 30.
    return fresh + (rate - fresh) * 8 / 10;
}

}  // namespace

void WX500::advanceRates()
{
    // The bucket index steps round modulo kBuckets. Rates are recomputed only on calls that land
    // on an odd index, for example 0→1 recomputes and 1→2 does not. The bucket stepped onto is not
    // cleared here.
    bucketIndex_ = (bucketIndex_ + 1) % Wx500RateEntry::kBuckets;
    if (bucketIndex_ % 2 == 0) return;
    for (Wx500RateEntry& entry : rates_) {
        entry.rateA = nextWx500Rate(entry.rateA, entry.bucketsA);
        entry.rateB = nextWx500Rate(entry.rateB, entry.bucketsB);
    }
}

std::uint32_t WX500::strikeRate(int entry, int which) const
{
    // An out-of-range entry returns 0 without taking the lock.
    if (entry < 0 || entry >= kWx500RateEntries) return 0;
    std::lock_guard<host::Mutex> hold(strikeMutex);
    // which == 2 selects the second-range rate, and any other value selects the first-range rate.
    return which == 2 ? rates_[entry].rateB : rates_[entry].rateA;
}

// Resets the trigger count and every rate entry, both rates and all buckets, to its default state.
// bucketIndex_ is left where it is. No lock is taken here; clearStrikeStore calls this while
// holding the strike mutex.
void WX500::clearRates()
{
    triggerCount_.store(0, kRelaxed);
    for (Wx500RateEntry& entry : rates_) entry = Wx500RateEntry{};
}

// Empties both rings and the rates under one lock, so the map never sees strikes without their
// rates or rates without their strikes. The ring blocks stay allocated.
void WX500::clearStrikeStore()
{
    std::lock_guard<host::Mutex> hold(strikeMutex);
    emptyWx500Ring(aheadRing);
    emptyWx500Ring(behindRing);
    clearRates();
}

// The clear command is queued for the detector first, and then the local store is emptied.
void WX500::clearStrikes()
{
    queueClearCommand();
    clearStrikeStore();
}

// ---- the strikes of a message -----------------------------------------------------------------

namespace {

// The heading the strikes' relative bearings are turned by (tenths of a degree): the true heading,
// else the track, else the detector's own heading when this message carried one, else north.
std::uint32_t wx500HeadingReference(const WX500& wx, bool messageHadHeading)
{
    // Preference order: the true heading, then the track when position is valid. Example: an
    // invalid heading with a valid position turns bearings by the track.
    if (gHeadingValid.load(kRelaxed)) return wx500TenthsFromRadians(gTrueHeading.load(kRelaxed));
    if (gPositionValid.load(kRelaxed)) return wx500TenthsFromRadians(gTrack.load(kRelaxed));
    // The detector's heading is wrapped to 0-3599 tenths. When none of the sources is usable,
    // bearings stay relative to north.
    if (messageHadHeading && wx.hasValidHeading()) return wx.detectorHeading() % kWx500FullCircleTenths;
    return 0;
}

}  // namespace

void WX500::storeMessageStrikes(bool messageHadHeading)
{
    const std::uint32_t reference = wx500HeadingReference(*this, messageHadHeading);
    // The current bucket is cleared before counting, so a message's strikes are counted once into
    // a fresh bucket.
    clearCurrentBucket();
    // strikeIndex_ is the index of the last filled slot, so the loop is inclusive. A value of -1
    // stores nothing, and the loop never reads past kWx500MaxStrikes.
    for (int i = 0; i <= strikeIndex_ && i < kWx500MaxStrikes; ++i) {
        Wx500Strike strike = strikes_[i];
        const std::uint32_t relative = strike.bearing % 360;
        // Turns a relative bearing in degrees into an absolute bearing in tenths. Example:
        // reference 900 (090.0) with relative 300 gives (900 + 3000) % 3600 = 300, which is 030.0.
        // Ring choice and counting still use the relative bearing.
        strike.bearing = (reference + relative * 10) % kWx500FullCircleTenths;
        storeStrike(strike, relative);
        countStrike(strike, relative);
    }
}

void WX500::setTestStrike(std::uint32_t range, std::uint32_t bearing)
{
    // The test strike has no first range. Its bearing is stored in tenths after wrapping to 0-359,
    // for example 370 becomes 10 and is stored as 100. It is stamped with the current tick, under
    // the strike mutex.
    std::lock_guard<host::Mutex> hold(strikeMutex);
    testStrike.firstRange = kWx500NoFirstRange;
    testStrike.secondRange = range;
    testStrike.bearing = bearing % 360 * 10;
    testStrike.tick = host::tick();
}

// ---- fault reports ----------------------------------------------------------------------------

namespace {

// One row of the fault table, indexed by fault code.
struct Wx500FaultText {
    char faultClass;   // 'F' fatal, 'R' recoverable, 0 none
    const char* text;  // null: the code has no text
};

// The detector's fault codes 1 to 54 (index 0 unused).
constexpr Wx500FaultText kWx500FaultTexts[55] = {
    {0, nullptr},
    {'F', "Main Processor Bus error"},
    {0, nullptr},
    {0, nullptr},
    {0, nullptr},
    {'F', "Error in RAM chip 1 on Main Processor"},
    {'F', "Error in RAM chip 2 on Main Processor"},
    {'F', "Flash memory error on Main Processor"},
    {'F', "EEPROM memory error on Main Processor"},
    {'F', "Error in RAM chip 1 on DSP"},
    {'F', "Error in RAM chip 2 on DSP"},  // 10
    {'F', "Error in RAM chip 3 on DSP"},
    {'F', "Error in internal RAM on DSP"},
    {0, nullptr},
    {'F', "Error in A/D on DSP"},
    {'F', "Error in communicating with DSP"},
    {'R', "Antenna error, short or open in cable/antenna"},
    {'R', "No test strikes received from antenna"},
    {'R', "Invalid test strikes received from antenna"},
    {'R', "Main processor overload error"},
    {'R', "Antenna jumper changed from last operation"},  // 20
    {'F', "A/D error on Main Processor"},
    {'R', "Invalid XYZ heading input"},
    {'R', "No reference for synchro heading"},
    {'R', "Inhibit line active for more than 1 minute"},
    {'F', "Software Error"},
    {'F', "Software Error"},
    {'F', "Software Error"},
    {'F', "Software Error"},
    {'F', "Software Error"},
    {'F', "Software Error"},  // 30
    {'F', "Software Error"},
    {'F', "Software Error"},
    {'F', "Software Error"},
    {'F', "Software Error"},
    {'R', "Invalid strike data from DSP"},
    {'R', "Invalid synchronous data from DSP"},
    {'R', "Heading flag detected"},
    {0, "Invalid heading configuration"},
    {0, "Temperature too high"},
    {'R', "Unused Interrupt Vector"},  // 40
    {'F', "Download of DSP code by Main failed"},
    {'F', "Software Error"},
    {'R', "Invalid request from host"},
    {'R', "Serial Input buffer overflowed"},
    {'R', "Serial Input parity error"},
    {'R', "Serial Input framing error"},
    {'R', "Serial Input break error"},
    {'R', "Serial Output buffer overflowed"},
    {'R', "Hardware buffer overrun"},
    {'R', "Heading value outside of legal values received"},  // 50
    {'R', "Received an invalid message from host"},
    {'R', "Received an illegal antenna change request"},
    {'R', "Data Request buffer overflowed"},
    {'R', "Message input overflow"},
};

}  // namespace

// Codes past the table return null, as do code 0 and codes whose row has no text.
const char* wx500FaultText(unsigned code)
{
    return code < std::size(kWx500FaultTexts) ? kWx500FaultTexts[code].text : nullptr;
}

// Codes past the table give class 0, so they are never reported as fatal.
char wx500FaultClass(unsigned code)
{
    return code < std::size(kWx500FaultTexts) ? kWx500FaultTexts[code].faultClass : 0;
}

void WX500::addStatusMessages() const
{
    // The count is capped at kWx500MaxFaults, so at most that many codes are read. With no faults,
    // no lines are added at all.
    const std::uint32_t count = std::min<std::uint32_t>(faultCount(), kWx500MaxFaults);
    if (count == 0) return;
    addStatusMessage(host::format(L"WX-500 reports %u fault(s)", count));
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned code = faultCode(static_cast<int>(i));
        // Example: code 5 gives "WX-500 Fault: 05" followed by its text in parentheses. Because
        // its class is 'F', a following "FAULT CODE 05 IS FATAL" line is also added. %hs inserts
        // the narrow text into the wide string.
        std::wstring line = host::format(L"WX-500 Fault: %02u", code);
        if (const char* text = wx500FaultText(code)) line += host::format(L" (%hs)", text);
        addStatusMessage(std::move(line));
        if (wx500FaultClass(code) == 'F') addStatusMessage(host::format(L"FAULT CODE %02u IS FATAL", code));
    }
}

// ---- status picture ---------------------------------------------------------------------------

namespace {

// The picture is 180 by 48 pixels, and each row string holds one byte per pixel.
constexpr int kWx500PictureWidth = 180;
constexpr int kWx500PictureHeight = 48;
// 95 colours cover every printable byte, 32 through 126.
constexpr int kWx500PictureColourCount = 95;

// A colour from the picture table as red, green and blue components.
struct Wx500PictureColour {
    std::uint8_t red, green, blue;
};

// A pixel byte minus 32 picks one of these; entry 0 (' ') is black and drawn transparent, and no
// other entry is black. The letters a to x are the panel's shading from top to bottom.
constexpr Wx500PictureColour kWx500PictureColours[kWx500PictureColourCount] = {
    {  0,   0,   0},  // ' '
    { 66,  66,  66},  // '!'
    { 68,  68,  68},  // '"'
    { 70,  70,  70},  // '#'
    { 72,  72,  72},  // '$'
    { 74,  74,  74},  // '%'
    { 76,  76,  76},  // '&'
    { 78,  78,  78},  // '\''
    { 80,  80,  80},  // '('
    { 82,  82,  82},  // ')'
    { 84,  84,  84},  // '*'
    { 86,  86,  86},  // '+'
    { 88,  88,  88},  // ','
    { 90,  90,  90},  // '-'
    { 92,  92,  92},  // '.'
    { 94,  94,  94},  // '/'
    { 96,  96,  96},  // '0'
    { 98,  98,  98},  // '1'
    {100, 100, 100},  // '2'
    {102, 102, 102},  // '3'
    {104, 104, 104},  // '4'
    {106, 106, 106},  // '5'
    {108, 108, 108},  // '6'
    {110, 110, 110},  // '7'
    {112, 112, 112},  // '8'
    {114, 114, 114},  // '9'
    {116, 116, 116},  // ':'
    {118, 118, 118},  // ';'
    {120, 120, 120},  // '<'
    {122, 122, 122},  // '='
    {124, 124, 124},  // '>'
    {126, 126, 126},  // '?'
    {128, 128, 128},  // '@'
    {130, 130, 130},  // 'A'
    {176, 188, 212},  // 'B'
    { 96, 224, 255},  // 'C'
    { 64,  76, 112},  // 'D'
    {138, 138, 138},  // 'E'
    {140, 140, 140},  // 'F'
    {142, 142, 142},  // 'G'
    {144, 144, 144},  // 'H'
    {146, 146, 146},  // 'I'
    {148, 148, 148},  // 'J'
    {150, 150, 150},  // 'K'
    {152, 152, 152},  // 'L'
    {154, 154, 154},  // 'M'
    {156, 156, 156},  // 'N'
    {255, 160,   0},  // 'O'
    {160, 160, 160},  // 'P'
    {162, 162, 162},  // 'Q'
    {200,  80,   0},  // 'R'
    {  8,  16,  48},  // 'S'
    {168, 168, 168},  // 'T'
    {170, 170, 170},  // 'U'
    {172, 172, 172},  // 'V'
    {255, 255, 255},  // 'W'
    {176, 176, 176},  // 'X'
    {255, 236,  64},  // 'Y'
    {180, 180, 180},  // 'Z'
    {182, 182, 182},  // '['
    {184, 184, 184},  // '\\'
    {186, 186, 186},  // ']'
    {188, 188, 188},  // '^'
    {190, 190, 190},  // '_'
    { 64,  64,  64},  // '`'
    { 16,  40, 104},  // 'a'
    { 17,  42, 107},  // 'b'
    { 18,  44, 110},  // 'c'
    { 19,  47, 113},  // 'd'
    { 20,  49, 116},  // 'e'
    { 21,  52, 119},  // 'f'
    { 22,  54, 122},  // 'g'
    { 23,  57, 125},  // 'h'
    { 24,  59, 129},  // 'i'
    { 25,  61, 132},  // 'j'
    { 26,  64, 135},  // 'k'
    { 27,  66, 138},  // 'l'
    { 28,  69, 141},  // 'm'
    { 29,  71, 144},  // 'n'
    { 30,  74, 147},  // 'o'
    { 31,  76, 150},  // 'p'
    { 32,  78, 154},  // 'q'
    { 33,  81, 157},  // 'r'
    { 34,  83, 160},  // 's'
    { 35,  86, 163},  // 't'
    { 36,  88, 166},  // 'u'
    { 37,  91, 169},  // 'v'
    { 38,  93, 172},  // 'w'
    { 40,  96, 176},  // 'x'
    {114, 114, 114},  // 'y'
    {116, 116, 116},  // 'z'
    {118, 118, 118},  // '{'
    {120, 120, 120},  // '|'
    {122, 122, 122},  // '}'
    {124, 124, 124},  // '~'
};

// The picture: a shaded panel with a lightning bolt, "WX-500" and "LIGHTNING DETECTOR".
constexpr const char* kWx500PictureRows[kWx500PictureHeight] = {
    "   BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBDDDDD   ",
    "  BaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaD  ",
    " BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbD ",
    "BbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbD",
    "BcccccccccccccccccccccccccccccRRRRRRcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccD",
    "BccccccccccccccccccccccccccccROYYYRccccccccccccccccccccWWWcccccccccWWWcccWWWcccccccccWWWcccccccccccccccccccccWWWWWWWWWWWWWWWccccccWWWWWWWWWcccccccccWWWWWWWWWccccccccccccccccccccccD",
    "BdddddddddddddddddddddddddddROYYYRdddddddddddddddddddddWWWSddddddddWWWSddWWWSddddddddWWWSddddddddddddddddddddWWWWWWWWWWWWWWWSdddddWWWWWWWWWSddddddddWWWWWWWWWSdddddddddddddddddddddD",
    "BddddddddddddddddddddddddddROYYYYRdddddddddddddddddddddWWWSddddddddWWWSddWWWSddddddddWWWSddddddddddddddddddddWWWWWWWWWWWWWWWSdddddWWWWWWWWWSddddddddWWWWWWWWWSdddddddddddddddddddddD",
    "BeeeeeeeeeeeeeeeeeeeeeeeeeeRYYYYReeeeeeeeeeeeeeeeeeeeeeWWWSeeeeeeeeWWWSeeWWWSeeeeeeeeWWWSeeeeeeeeeeeeeeeeeeeeWWWSSSSSSSSSSSSSeeWWWeSSSSSSSSWWWeeeWWWeSSSSSSSSWWWeeeeeeeeeeeeeeeeeeeD",
    "BeeeeeeeeeeeeeeeeeeeeeeeeeRYYYYYReeeeeeeeeeeeeeeeeeeeeeWWWSeeeeeeeeWWWSeeWWWSeeeeeeeeWWWSeeeeeeeeeeeeeeeeeeeeWWWSeeeeeeeeeeeeeeWWWSeeeeeeeeWWWSeeWWWSeeeeeeeeWWWSeeeeeeeeeeeeeeeeeeD",
    "BffffffffffffffffffffffffRYYYYYRfffffffffffffffffffffffWWWSffffffffWWWSffWWWSffffffffWWWSffffffffffffffffffffWWWSffffffffffffffWWWSffffffffWWWSffWWWSffffffffWWWSffffffffffffffffffD",
    "BfffffffffffffffffffffffRYYYYYRffffffffffffffffffffffffWWWSffffffffWWWSfffSSWWWfffWWWfSSSffffffffffffffffffffWWWWWWWWWWWWffffffWWWSfffffWWWWWWSffWWWSfffffWWWWWWSffffffffffffffffffD",
    "BgggggggggggggggggggggggRYYYYYRggggggggggggggggggggggggWWWSggggggggWWWSgggggWWWSggWWWSgggggggggggggggggggggggWWWWWWWWWWWWSgggggWWWSgggggWWWWWWSggWWWSgggggWWWWWWSggggggggggggggggggD",
    "BggggggggggggggggggggggRYYYYYRgggggggggggggggggggggggggWWWSggggggggWWWSgggggWWWSggWWWSgggggggggggggggggggggggWWWWWWWWWWWWSgggggWWWSgggggWWWWWWSggWWWSgggggWWWWWWSggggggggggggggggggD",
    "BhhhhhhhhhhhhhhhhhhhhhRYYYYYORhhhhhhhhhhhhhhhhhhhhhhhhhWWWShhWWWhhhWWWShhhhhhSSWWWhSSShhhhhWWWWWWWWWWWWWWWhhhhSSSSSSSSSSSWWWhhhWWWShhWWWhSSWWWShhWWWShhWWWhSSWWWShhhhhhhhhhhhhhhhhhD",
    "BhhhhhhhhhhhhhhhhhhhhRYYYYYORhhhhhhhhhhhhhhhhhhhhhhhhhhWWWShhWWWShhWWWShhhhhhhhWWWShhhhhhhhWWWWWWWWWWWWWWWShhhhhhhhhhhhhhWWWShhWWWShhWWWShhWWWShhWWWShhWWWShhWWWShhhhhhhhhhhhhhhhhhD",
    "BiiiiiiiiiiiiiiiiiiiRYYYYYORiiiiiiiiiiiiiiiiiiiiiiiiiiiWWWSiiWWWSiiWWWSiiiiiiiiWWWSiiiiiiiiWWWWWWWWWWWWWWWSiiiiiiiiiiiiiiWWWSiiWWWSiiWWWSiiWWWSiiWWWSiiWWWSiiWWWSiiiiiiiiiiiiiiiiiiD",
    "BiiiiiiiiiiiiiiiiiiiRYYYYOYRiiiiiiiiiiiiiiiiiiiiiiiiiiiWWWSiiWWWSiiWWWSiiiiiWWWiSSWWWiiiiiiiSSSSSSSSSSSSSSSiiiiiiiiiiiiiiWWWSiiWWWWWWiSSSiiWWWSiiWWWWWWiSSSiiWWWSiiiiiiiiiiiiiiiiiiD",
    "BjjjjjjjjjjjjjjjjjjRYYYYOYRjjjjjjjjjjjjjjjjjjjjjjjjjjjjWWWSjjWWWSjjWWWSjjjjjWWWSjjWWWSjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjWWWSjjWWWWWWSjjjjjWWWSjjWWWWWWSjjjjjWWWSjjjjjjjjjjjjjjjjjjD",
    "BjjjjjjjjjjjjjjjjjRYYYYOYYYRRRRRRRRRRRjjjjjjjjjjjjjjjjjWWWSjjWWWSjjWWWSjjjjjWWWSjjWWWSjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjWWWSjjWWWWWWSjjjjjWWWSjjWWWWWWSjjjjjWWWSjjjjjjjjjjjjjjjjjjD",
    "BkkkkkkkkkkkkkkkkRYYYYOYYYYYYOYYYYYYRkkkkkkkkkkkkkkkkkkWWWWWWkSSWWWWWWSkkWWWkSSSkkkSSWWWkkkkkkkkkkkkkkkkkkkkkWWWkkkkkkkkkWWWSkkWWWSSSSkkkkkWWWSkkWWWSSSSkkkkkWWWSkkkkkkkkkkkkkkkkkkD",
    "BkkkkkkkkkkkkkkkkRYYYOYYYYYYOYYYYYYRkkkkkkkkkkkkkkkkkkkWWWWWWSkkWWWWWWSkkWWWSkkkkkkkkWWWSkkkkkkkkkkkkkkkkkkkkWWWSkkkkkkkkWWWSkkWWWSkkkkkkkkWWWSkkWWWSkkkkkkkkWWWSkkkkkkkkkkkkkkkkkkD",
    "BlllllllllllllllRYYYOYYYYYYOYYYYYYRllllllllllllllllllllWWWWWWSllWWWWWWSllWWWSllllllllWWWSllllllllllllllllllllWWWSllllllllWWWSllWWWSllllllllWWWSllWWWSllllllllWWWSllllllllllllllllllD",
    "BllllllllllllllRYYYOYYYYYYOYYYYYYRlllllllllllllllllllllWWWSSSSlllSSWWWSllWWWSllllllllWWWSlllllllllllllllllllllSSWWWWWWWWWlSSSlllSSWWWWWWWWWlSSSlllSSWWWWWWWWWlSSSllllllllllllllllllD",
    "BmmmmmmmmmmmmmRRRRRRRRRRYOYYYYYYRmmmmmmmmmmmmmmmmmmmmmmWWWSmmmmmmmmWWWSmmWWWSmmmmmmmmWWWSmmmmmmmmmmmmmmmmmmmmmmmWWWWWWWWWSmmmmmmmmWWWWWWWWWSmmmmmmmmWWWWWWWWWSmmmmmmmmmmmmmmmmmmmmmD",
    "BmmmmmmmmmmmmmmmmmmmmmmmRYYYYYYRmmmmmmmmmmmmmmmmmmmmmmmWWWSmmmmmmmmWWWSmmWWWSmmmmmmmmWWWSmmmmmmmmmmmmmmmmmmmmmmmWWWWWWWWWSmmmmmmmmWWWWWWWWWSmmmmmmmmWWWWWWWWWSmmmmmmmmmmmmmmmmmmmmmD",
    "BnnnnnnnnnnnnnnnnnnnnnnRYYYYYYRnnnnnnnnnnnnnnnnnnnnnnnnnSSSnnnnnnnnnSSSnnnSSSnnnnnnnnnSSSnnnnnnnnnnnnnnnnnnnnnnnnSSSSSSSSSnnnnnnnnnSSSSSSSSSnnnnnnnnnSSSSSSSSSnnnnnnnnnnnnnnnnnnnnnD",
    "BnnnnnnnnnnnnnnnnnnnnnnRYYYYYORnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnD",
    "BooooooooooooooooooooooRYYYYORoooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooD",
    "BoooooooooooooooooooooRYYYYORooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooD",
    "BpppppppppppppppppppppRYYYORpppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppD",
    "BppppppppppppppppppppRYYYORppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppppD",
    "BqqqqqqqqqqqqqqqqqqqqRYYORqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqD",
    "BqqqqqqqqqqqqqqqqqqqRYYORqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqD",
    "BrrrrrrrrrrrrrrrrrrrRYORrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrCrrrrrrCCCrrrCCCrrCrrrCrCCCCCrCrrrCrrCCCrrCrrrCrrCCCrrrrrrrrCCCCrrCCCCCrCCCCCrCCCCCrrCCCrrCCCCCrrCCCrrCCCCrrrrrrrrrrrrrrrrrrD",
    "BrrrrrrrrrrrrrrrrrrrRORrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrCrrrrrrrCrrrCrrrCrCrrrCrrrCrrrCCrrCrrrCrrrCCrrCrCrrrCrrrrrrrCrrrCrCrrrrrrrCrrrCrrrrrCrrrCrrrCrrrCrrrCrCrrrCrrrrrrrrrrrrrrrrrD",
    "BssssssssssssssssssROYRssssssssssssssssssssssssssssssssCsssssssCsssCsssssCsssCsssCsssCsCsCsssCsssCsCsCsCsssssssssssCsssCsCsssssssCsssCsssssCsssssssCsssCsssCsCsssCsssssssssssssssssD",
    "BssssssssssssssssssRYRsssssssssssssssssssssssssssssssssCsssssssCsssCsCCCsCCCCCsssCsssCssCCsssCsssCssCCsCsCCCsssssssCsssCsCCCCssssCsssCCCCssCsssssssCsssCsssCsCCCCssssssssssssssssssD",
    "BtttttttttttttttttRYRttttttttttttttttttttttttttttttttttCtttttttCtttCtttCtCtttCtttCtttCtttCtttCtttCtttCtCtttCtttttttCtttCtCtttttttCtttCtttttCtttttttCtttCtttCtCtCtttttttttttttttttttD",
    "BtttttttttttttttttRRtttttttttttttttttttttttttttttttttttCtttttttCtttCtttCtCtttCtttCtttCtttCtttCtttCtttCtCtttCtttttttCtttCtCtttttttCtttCtttttCtttCtttCtttCtttCtCttCttttttttttttttttttD",
    "BuuuuuuuuuuuuuuuuRRuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuCCCCCuuCCCuuuCCCCuCuuuCuuuCuuuCuuuCuuCCCuuCuuuCuuCCCCuuuuuuuCCCCuuCCCCCuuuCuuuCCCCCuuCCCuuuuCuuuuCCCuuCuuuCuuuuuuuuuuuuuuuuuD",
    "BuuuuuuuuuuuuuuuuRuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuD",
    "BvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvD",
    "BvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvD",
    "BwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwD",
    " BwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwD ",
    "  BxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxD  ",
    "   BBBBBDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD   ",
};

// Checks at compile time that every row has exactly 180 bytes and that all of them are printable.
// This guarantees that row[x] - 32 always indexes 0-94 within the colour table, and that the copy
// loop never reads past a row's end.
constexpr bool wx500PictureRowsWellFormed()
{
    for (const char* row : kWx500PictureRows) {
        int n = 0;
        for (; row[n] != 0; ++n)
            if (row[n] < 32 || row[n] > 126) return false;
        if (n != kWx500PictureWidth) return false;
    }
    return true;
}
static_assert(wx500PictureRowsWellFormed(), "every row holds 180 printable pixel bytes");

// Screen position used for a negative x or y.
constexpr int kWx500PictureDefaultX = 220;
// A negative x or y is replaced on its own, so a caller can fix one coordinate and leave the other
// at its default.
constexpr int kWx500PictureDefaultY = 192;

// Builds an 8-bit indexed picture with rows stored top-down. Returns null when the picture cannot
// be made.
host::PictureRef makeWx500StatusPicture()
{
    host::PictureRef picture =
        host::Picture::makeIndexed8(kWx500PictureWidth, kWx500PictureHeight, host::RowOrder::TopDown);
    if (!picture) return nullptr;
    // Each colour's palette index is looked up once.
    std::array<std::uint8_t, kWx500PictureColourCount> index{};
    // The loop starts at 1, so index[0] stays palette index 0 for ' ' pixels. Each of the other 94
    // colours is matched to the nearest palette index once, not once per pixel (180 × 48 = 8640
    // pixels).
    for (int i = 1; i < kWx500PictureColourCount; ++i) {
        const Wx500PictureColour& c = kWx500PictureColours[i];
        index[static_cast<std::size_t>(i)] = host::nearestPaletteIndex(host::rgb(c.red, c.green, c.blue));
    }
    for (int y = 0; y < kWx500PictureHeight; ++y) {
        std::uint8_t* out = picture->rowBytes(y);
        const char* row = kWx500PictureRows[y];
        // Each pixel byte minus 32 picks the palette index worked out above.
        for (int x = 0; x < kWx500PictureWidth; ++x) out[x] = index[static_cast<std::size_t>(row[x] - 32)];
    }
    return picture;
}

}  // namespace

void WX500::drawStatusPicture(host::DrawContext& dc, int x, int y)
{
    // The picture is built on first use and cached in statusPicture_. If building fails, nothing
    // is drawn, and the build is tried again on the next call.
    if (!statusPicture_) statusPicture_ = makeWx500StatusPicture();
    if (!statusPicture_) return;
    if (x < 0) x = kWx500PictureDefaultX;
    if (y < 0) y = kWx500PictureDefaultY;
    // Copies with black as the colour key, so pixels that come out black are skipped and the
    // background shows through.
    dc.copyKeyedFrom(x, y, kWx500PictureWidth, kWx500PictureHeight, *statusPicture_, 0, 0, host::rgb(0, 0, 0));
}

// Releases the cached picture. The next drawStatusPicture call rebuilds it.
void WX500::freeStatusPicture() { statusPicture_.reset(); }

// Returns a picture table colour. An entry outside 0-94 gives black, the same as entry 0.
host::Colour wx500StatusPictureColour(int entry)
{
    if (entry < 0 || entry >= kWx500PictureColourCount) return host::rgb(0, 0, 0);
    const Wx500PictureColour& c = kWx500PictureColours[entry];
    return host::rgb(c.red, c.green, c.blue);
}
