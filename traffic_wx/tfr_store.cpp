/*
 * Decodes temporary flight restriction records byte by byte and installs complete sets for
 * readers. beginUpdate resets the decoder for a frame. feed then runs a state machine that builds
 * one TfrRecord in receiving_ from a header (set time, record count, record index) and the payload
 * fields. commit moves a finished record into the slot array of its set. When every slot is filled
 * and the set's time is newer than the installed one, commit sorts the set by ID and swaps it in
 * under the mutex, keeping the objects of unchanged records; find searches that sorted array.
 */
#include "traffic_wx/tfr_store.h"

#include <algorithm>
#include <mutex>
#include <new>

TfrStore gTfrStore;

namespace {

// Decoder states: the header, the record fields in payload order, the points.
enum TfrDecodeState : std::uint32_t {
    kTfrSetTime = 0,
    kTfrCount,
    kTfrIndex,
    kTfrId,
    kTfrTextLength,  // textWhich_ 0..2
    kTfrTextBytes,
    kTfrFlags,
    kTfrLower,
    kTfrUpper,
    kTfrTimes,  // valueIndex_ 0..3
    kTfrOutlineWidth,
    kTfrOutlineColour,
    kTfrOutlineStyle,
    kTfrFillColour,
    kTfrPattern,  // valueIndex_ 0..7
    kTfrPointCount,
    kTfrPointKind,
    kTfrPointValues,  // valueIndex_ over the kind's values
};

// Bytes of each value of a point, by kind.
constexpr std::uint8_t kTfrKindValues[3][5] = {{4, 4, 4, 0, 0}, {1, 4, 4, 4, 4}, {4, 4, 0, 0, 0}};
// Number of values per kind, matching the non-zero entries of each kTfrKindValues row: a circle
// has 3, an arc 5 (one byte then four words), a vertex 2.
constexpr std::uint32_t kTfrKindValueCount[3] = {3, 5, 2};

// The word is read as signed, so southern latitudes come out negative; for example 0x40000000
// gives 2^30 × 180 / 2^32 = 45 degrees.
float tfrLatitude(std::uint32_t v) { return static_cast<float>(static_cast<std::int32_t>(v) * (180.0 / 4294967296.0)); }
// Same as latitude with twice the span: 0x40000000 gives 90 degrees, and words above 0x7FFFFFFF
// give negative (western) longitudes.
float tfrLongitude(std::uint32_t v) { return static_cast<float>(static_cast<std::int32_t>(v) * (360.0 / 4294967296.0)); }

}  // namespace

void TfrPoint::position(float& latitudeDeg, float& longitudeDeg) const
{
    int k = kind();
    const std::uint32_t* p = values;
    if (k == 1) p = values + 3;  // the start of the arc
    latitudeDeg = tfrLatitude(p[0]);
    longitudeDeg = tfrLongitude(p[1]);
}

TfrRecord::~TfrRecord()
{
    for (char* t : texts) delete[] t;
    delete[] points;
    // The cache is freed only through the overlay's function, together with the count stored
    // beside it.
    if (cache) freeTfrDrawingCache(cache, cacheCount);
}

TfrStore::~TfrStore()
{
    delete receiving_;
    receiving_ = nullptr;
    // freeSlots deletes the set still being gathered, and clear deletes the installed set; each
    // owns its own records.
    freeSlots();
    clear();
}

void TfrStore::freeSlots()
{
    if (slots_) {
        for (std::uint32_t i = 0; i < slotCount_; ++i) delete slots_[i];
        delete[] slots_;
    }
    slots_ = nullptr;
    slotCount_ = 0;
    filled_ = 0;
}

void TfrStore::beginUpdate()
{
    // A record left unfinished by the previous frame is discarded, but the slot array and its
    // filled count survive, so a set can be gathered across many frames.
    delete receiving_;
    receiving_ = nullptr;
    state_ = kTfrSetTime;
    word_ = 0;
    wordBytes_ = 0;
    valueIndex_ = 0;
}

void TfrStore::feed(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Once complete or stopped, the rest of the bytes are ignored until beginUpdate.
        if (state_ == kComplete || state_ == kStopped) return;
        const std::uint8_t b = bytes[i];
        // Multi-byte numbers: true once n bytes are in word_ (big-endian).
        auto take = [&](std::uint32_t n) {
            word_ = (word_ << 8) | b;
            if (++wordBytes_ < n) return false;
            wordBytes_ = 0;
            return true;
        };
        auto value = [&] {
            const std::uint32_t v = word_;
            word_ = 0;
            return v;
        };
        // Null only before kTfrIndex has allocated; every later state writes through it.
        TfrRecord* r = receiving_;
        switch (state_) {
        case kTfrSetTime:
            if (take(4)) {
                headerTime_ = value();
                state_ = kTfrCount;
            }
            break;
        case kTfrCount:
            if (take(2)) {
                headerCount_ = static_cast<std::uint16_t>(value());
                state_ = kTfrIndex;
            }
            break;
        case kTfrIndex:
            if (take(2)) {
                headerIndex_ = static_cast<std::uint16_t>(value());
                delete receiving_;
                // With nothrow, an allocation failure stops decoding for this frame rather than
                // throwing on the reader thread.
                receiving_ = new (std::nothrow) TfrRecord;
                state_ = receiving_ ? kTfrId : kStopped;
            }
            break;
        case kTfrId:
            if (take(4)) {
                r->id = value();
                textWhich_ = 0;
                state_ = kTfrTextLength;
            }
            break;
        case kTfrTextLength:
            textLength_ = b;
            textIndex_ = 0;
            // An empty text leaves its pointer null and moves straight to the next of the three;
            // after the third, the flags byte follows.
            if (textLength_ == 0) {
                if (++textWhich_ == 3) state_ = kTfrFlags;
                break;
            }
            // One extra byte holds the terminator written after the last text byte. If allocation
            // fails, the text bytes are still consumed, so the following fields stay aligned.
            r->texts[textWhich_] = new (std::nothrow) char[textLength_ + 1];
            textDropped_ = r->texts[textWhich_] == nullptr;
            state_ = kTfrTextBytes;
            break;
        case kTfrTextBytes:
            if (!textDropped_) r->texts[textWhich_][textIndex_] = static_cast<char>(b);
            if (++textIndex_ == textLength_) {
                if (!textDropped_) r->texts[textWhich_][textIndex_] = '\0';
                state_ = ++textWhich_ == 3 ? kTfrFlags : kTfrTextLength;
            }
            break;
        case kTfrFlags:
            r->altitudeFlags = b;
            state_ = kTfrLower;
            break;
        case kTfrLower:
            if (take(4)) {
                r->lowerAltitude = static_cast<std::int32_t>(value());
                state_ = kTfrUpper;
            }
            break;
        case kTfrUpper:
            if (take(4)) {
                r->upperAltitude = static_cast<std::int32_t>(value());
                valueIndex_ = 0;
                state_ = kTfrTimes;
            }
            break;
        case kTfrTimes:
            if (take(4)) {
                // Four words in header order: created, modified, activated, expires.
                r->times[valueIndex_] = value();
                if (++valueIndex_ == 4) state_ = kTfrOutlineWidth;
            }
            break;
        case kTfrOutlineWidth:
            r->outlineWidth = b;
            state_ = kTfrOutlineColour;
            break;
        case kTfrOutlineColour:
            if (take(4)) {
                r->outlineColour = value();
                state_ = kTfrOutlineStyle;
            }
            break;
        case kTfrOutlineStyle:
            r->outlineStyle = b;
            state_ = kTfrFillColour;
            break;
        case kTfrFillColour:
            if (take(4)) {
                r->fillColour = value();
                valueIndex_ = 0;
                state_ = kTfrPattern;
            }
            break;
        case kTfrPattern:
            r->fillPattern[valueIndex_] = b;
            if (++valueIndex_ == 8) state_ = kTfrPointCount;
            break;
        case kTfrPointCount:
            // A record with no points is complete straight after its pattern bytes.
            if (b == 0) {
                state_ = kComplete;
                break;
            }
            r->points = new (std::nothrow) TfrPoint[b];
            if (!r->points) {
                state_ = kStopped;
                break;
            }
            r->pointCount = b;
            pointIndex_ = 0;
            state_ = kTfrPointKind;
            break;
        case kTfrPointKind:
            r->points[pointIndex_].kindByte = b;
            // Kinds above 2 would index past kTfrKindValues, so decoding halts here.
            if ((b >> 2) > 2) {
                state_ = kStopped;  // an unknown kind: this record never completes
                break;
            }
            valueIndex_ = 0;
            state_ = kTfrPointValues;
            break;
        case kTfrPointValues: {
            TfrPoint& p = r->points[pointIndex_];
            const int kind = p.kind();
            // Value widths come from the kind's row. For an arc, the first value takes one byte
            // and the next four take four bytes each, so an arc point spans 1 + 1 + 16 = 18 bytes,
            // including its kind byte.
            if (!take(kTfrKindValues[kind][valueIndex_])) break;
            p.values[valueIndex_] = value();
            if (++valueIndex_ < kTfrKindValueCount[kind]) break;
            // After the last value of the last point the record is complete, and any bytes left in
            // the frame are ignored.
            state_ = ++pointIndex_ == r->pointCount ? kComplete : kTfrPointKind;
            break;
        }
        default: state_ = kStopped; break;
        }
    }
}

void TfrStore::commit()
{
    // Only a fully decoded record is committed; a stopped or partial one stays in receiving_ until
    // the next beginUpdate deletes it.
    if (state_ != kComplete || !receiving_) return;
    TfrRecord* record = receiving_;
    receiving_ = nullptr;
    state_ = kTfrSetTime;
    // A slot array of another set (time or count) goes with its records.
    if (slots_ && (slotTime_ != headerTime_ || slotCount_ != headerCount_)) freeSlots();
    if (!slots_) {
        // A set of no records is complete at once (its frame's record has no slot): when newer,
        // it withdraws every installed TFR.
        slots_ = new (std::nothrow) TfrRecord*[headerCount_]();
        if (!slots_) {
            delete record;
            return;
        }
        slotCount_ = headerCount_;
        slotTime_ = headerTime_;
        filled_ = 0;
    }
    // An index beyond the header's count, or a slot already filled, drops the record, so repeated
    // frames of one set do not count twice toward filled_.
    if (headerIndex_ < slotCount_ && !slots_[headerIndex_]) {
        slots_[headerIndex_] = record;
        ++filled_;
    } else {
        delete record;
    }
    if (filled_ < slotCount_) return;
    filled_ = 0;
    // A complete set that is not newer than the installed one is discarded whole, so receiving the
    // current set again leaves readers untouched.
    if (slotTime_ <= installedTime_.load(std::memory_order_relaxed)) {
        freeSlots();
        return;
    }
    TfrRecord** fresh = slots_;
    const std::uint32_t freshCount = slotCount_;
    // Sorting gives the ascending ID order that the merge below and find's binary search rely on.
    std::sort(fresh, fresh + freshCount, [](const TfrRecord* a, const TfrRecord* b) { return a->id < b->id; });
    {
        std::lock_guard lock(mutex);
        std::uint32_t i = 0;
        for (std::uint32_t j = 0; j < freshCount; ++j) {
            while (i < count_ && installed_[i]->id < fresh[j]->id) delete installed_[i++];
            if (i < count_ && installed_[i]->id == fresh[j]->id) {
                // A different modified time replaces the object, and its drawing cache goes with
                // it.
                if (installed_[i]->modified() != fresh[j]->modified()) {
                    delete installed_[i];
                } else {
                    // Unchanged: the installed object stays, with its drawing cache.
                    delete fresh[j];
                    fresh[j] = installed_[i];
                }
                ++i;
            }
        }
        while (i < count_) delete installed_[i++];
        delete[] installed_;
        installed_ = fresh;
        count_ = freshCount;
        // The slot array has become installed_, so it is detached here rather than freed.
        slots_ = nullptr;
        slotCount_ = 0;
        installedTimeKept_ = slotTime_;
        installedTime_.store(slotTime_, std::memory_order_relaxed);
        // Readers can compare generation values to notice that the installed array changed.
        generation_.fetch_add(1, std::memory_order_relaxed);
    }
}

void TfrStore::clear()
{
    std::lock_guard lock(mutex);
    for (std::uint32_t i = 0; i < count_; ++i) delete installed_[i];
    delete[] installed_;
    installed_ = nullptr;
    count_ = 0;
    // installedTimeKept_ is left as it was; only the compared time drops to 0, so a later complete
    // set with a time above 0 installs.
    installedTime_.store(0, std::memory_order_relaxed);
}

const TfrRecord* TfrStore::find(std::uint32_t id) const
{
    // Binary search on ID over the sorted installed array; installed_ is read without locking, so
    // the caller holds the mutex.
    if (count_ == 0) return nullptr;
    const TfrRecord* const* end = installed_ + count_;
    const TfrRecord* const* at =
        std::lower_bound(static_cast<const TfrRecord* const*>(installed_), end, id,
                         [](const TfrRecord* r, std::uint32_t key) { return r->id < key; });
    return (at != end && (*at)->id == id) ? *at : nullptr;
}
