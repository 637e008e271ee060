/*
 * Decodes three satellite weather products byte by byte and keeps the results for readers on other
 * threads. Each store runs the same cycle: beginUpdate resets its decoder and any object in
 * progress, feed advances a state machine one byte at a time with any chunking, and commit
 * publishes the finished object under the store's mutex. AIRMET commits swap a whole polygon set
 * in by version number, while lightning and radar commits link one set or frame into a list
 * ordered oldest to newest and trim old entries. Memory being released is detached under the mutex
 * and deleted after unlocking. Radar frames are reference counted, so a reader walking them with
 * first and next keeps its frame alive across commits and clears.
 */
#include "traffic_wx/satellite_stores.h"

#include <algorithm>
#include <new>

// Each store owns a single decoder and object in progress, so only one product of each kind can be
// decoded at a time.
AirmetStore gAirmetStore;
LightningStore gLightningStore;
WeatherFrameStore gWeatherFrameStore;

namespace {

// Reads four bytes as a big-endian unsigned number: bytes 01 02 03 04 give 0x01020304.
std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Each stop value is one past a decoder's last working state; feed ignores further bytes once it
// is reached.
constexpr int kAirmetStop = 16;
constexpr int kLightningStop = 16;
// Frame states 0 to 25 index the 26-byte header, 26 reads pixels, and 27 means every pixel has
// arrived.
constexpr int kFramePixels = 26;
constexpr int kFrameFinished = 27;

}  // namespace

// ---- AIRMET ----------------------------------------------------------------------------------

AirmetStore::~AirmetStore()
{
    // Frees the published set, the half-received set and any polygon still being decoded.
    freeSet(current_);
    freeSet(arriving_);
    delete polygon_;
}

void AirmetStore::freeSet(std::vector<AirmetPolygon*>& set)
{
    for (AirmetPolygon* p : set) delete p;
    set.clear();
    // Also returns the vector's buffer, which may have reserved room for up to 65535 polygons.
    set.shrink_to_fit();
}

void AirmetStore::beginUpdate()
{
    // Drops anything left by an unfinished update; current_ is untouched, so readers keep the last
    // committed set until the next commit.
    freeSet(arriving_);
    delete polygon_;
    polygon_ = nullptr;
    polygonsLeft_ = verticesLeft_ = 0;
    arrivingVersion_ = 0;
    state_ = 0;
}

void AirmetStore::feed(const std::uint8_t* bytes, std::size_t count)
{
    // States: 0-3 version, 4-5 polygon count, 6 type, 7 vertex count, 8-11 latitude, 12-15
    // longitude, then back to 8 for the next vertex or 6 for the next polygon.
    for (std::size_t i = 0; i < count && state_ != kAirmetStop; ++i) {
        const std::uint8_t b = bytes[i];
        try {
            switch (state_) {
            case 0: case 1: case 2: case 3:
                arrivingVersion_ = (arrivingVersion_ << 8) | b;
                ++state_;
                break;
            case 4:
                polygonsLeft_ = b;
                state_ = 5;
                break;
            case 5:
                polygonsLeft_ = (polygonsLeft_ << 8) | b;
                // A zero count finishes at once with an empty arriving set, which commit still
                // publishes if its version is newer.
                if (polygonsLeft_ == 0) {
                    state_ = kAirmetStop;
                } else {
                    arriving_.reserve(polygonsLeft_);
                    state_ = 6;
                }
                break;
            case 6:
                polygon_ = new AirmetPolygon;
                polygon_->type = b;
                state_ = 7;
                break;
            case 7:
                // A polygon announcing no vertices stops decoding; polygons already completed stay
                // in arriving_.
                if (b == 0) {
                    delete polygon_;
                    polygon_ = nullptr;
                    state_ = kAirmetStop;
                    break;
                }
                polygon_->vertexCount = b;
                polygon_->vertices.reserve(b);
                verticesLeft_ = b;
                state_ = 8;
                break;
            case 8: case 9: case 10: case 11:
                // Four shifted bytes replace all 32 bits, so the previous vertex's value needs no
                // reset.
                latitude_ = (latitude_ << 8) | b;
                ++state_;
                break;
            case 12: case 13: case 14:
                longitude_ = (longitude_ << 8) | b;
                ++state_;
                break;
            case 15:
                longitude_ = (longitude_ << 8) | b;
                // The unsigned accumulators are reinterpreted as signed, so 0xFFFFFFFF becomes -1.
                polygon_->vertices.push_back({static_cast<std::int32_t>(latitude_), static_cast<std::int32_t>(longitude_)});
                if (--verticesLeft_ > 0) {
                    state_ = 8;
                    break;
                }
                arriving_.push_back(polygon_);
                polygon_ = nullptr;
                // Example: a count of 2 drops to 1 after the first polygon (back to state 6) and
                // to 0 after the second (stop).
                state_ = --polygonsLeft_ > 0 ? 6 : kAirmetStop;
                break;
            default: state_ = kAirmetStop; break;
            }
        } catch (const std::bad_alloc&) {
            // On allocation failure only the partial polygon is lost; completed ones remain in
            // arriving_.
            delete polygon_;
            polygon_ = nullptr;
            state_ = kAirmetStop;
        }
    }
}

void AirmetStore::commit()
{
    std::vector<AirmetPolygon*> old;
    {
        std::lock_guard lock(mutex);
        // Only a strictly newer version replaces the published set; an equal or older one is
        // discarded. Either way the unused vector moves into old and is freed outside the lock,
        // and generation_ rises on every commit.
        if (arrivingVersion_ > currentVersion_) {
            old.swap(current_);
            current_.swap(arriving_);
            currentVersion_ = arrivingVersion_;
        } else {
            old.swap(arriving_);
        }
        ++generation_;
    }
    freeSet(old);
}

void AirmetStore::clear()
{
    std::vector<AirmetPolygon*> old;
    {
        std::lock_guard lock(mutex);
        old.swap(current_);
        // With the version reset, the next commit of any nonzero version is accepted.
        currentVersion_ = 0;
    }
    freeSet(old);
}

void AirmetStore::computeBounds(AirmetPolygon& p)
{
    // An empty polygon keeps its default bounds, whose maximum latitude marks them as not
    // computed.
    if (p.vertices.empty()) return;
    // Seeding from the first vertex keeps the bounds correct whatever the signs of the
    // coordinates.
    p.maxLatitude = p.minLatitude = p.vertices[0].latitude;
    p.maxLongitude = p.minLongitude = p.vertices[0].longitude;
    for (const AirmetVertex& v : p.vertices) {
        p.maxLatitude = std::max(p.maxLatitude, v.latitude);
        p.minLatitude = std::min(p.minLatitude, v.latitude);
        p.maxLongitude = std::max(p.maxLongitude, v.longitude);
        p.minLongitude = std::min(p.minLongitude, v.longitude);
    }
}

// ---- lightning -------------------------------------------------------------------------------

LightningStore::~LightningStore()
{
    freeAllLocked();
    delete inProgress_;
}

void LightningStore::freeAllLocked()
{
    // The newer link is read before deleting, since it dies with the set.
    for (StrikeSet* s = oldest_; s;) {
        StrikeSet* n = s->newer;
        delete s;
        s = n;
    }
    oldest_ = newest_ = nullptr;
    total_ = 0;
}

std::size_t LightningStore::setCount() const
{
    std::size_t n = 0;
    // Walks the whole list on every call, so the cost grows with the number of sets.
    for (const StrikeSet* s = oldest_; s; s = s->newer) ++n;
    return n;
}

void LightningStore::beginUpdate()
{
    delete inProgress_;
    // A failed allocation leaves inProgress_ null, so feed ignores every byte and commit returns
    // at once.
    inProgress_ = new (std::nothrow) StrikeSet;
    state_ = 0;
}

void LightningStore::feed(const std::uint8_t* bytes, std::size_t count)
{
    if (!inProgress_) state_ = kLightningStop;
    for (std::size_t i = 0; i < count && state_ != kLightningStop; ++i) {
        const std::uint8_t b = bytes[i];
        StrikeSet& s = *inProgress_;
        switch (state_) {
        // States: 0-3 time, 4-7 strike count, then 8-11 latitude and 12-15 longitude for each
        // strike, repeating from 8 until filled reaches count.
        case 0: case 1: case 2: case 3:
            s.time = (s.time << 8) | b;
            ++state_;
            break;
        case 4: case 5: case 6:
            // Shifting through uint32_t keeps the arithmetic unsigned; after the fourth byte a
            // value with the top bit set reads as negative and is rejected below.
            s.count = static_cast<std::int32_t>((static_cast<std::uint32_t>(s.count) << 8) | b);
            ++state_;
            break;
        case 7:
            s.count = static_cast<std::int32_t>((static_cast<std::uint32_t>(s.count) << 8) | b);
            // A count below 1 ends the set with no strikes; commit still keeps it, because it
            // discards only sets with a positive count and no array.
            if (s.count < 1) {
                state_ = kLightningStop;
            } else if (s.count > kMaxStrikes) {
                state_ = kLightningStop;  // no array: dropped at commit
            } else {
                try {
                    // The whole announced count is reserved up front, bounded by kMaxStrikes;
                    // hasArray is set only after the reserve succeeds.
                    s.strikes.reserve(static_cast<std::size_t>(s.count));
                    s.hasArray = true;
                    state_ = 8;
                } catch (const std::bad_alloc&) {
                    state_ = kLightningStop;
                }
            }
            break;
        case 8: case 9: case 10: case 11:
            latitude_ = (latitude_ << 8) | b;
            ++state_;
            break;
        case 12: case 13: case 14:
            longitude_ = (longitude_ << 8) | b;
            ++state_;
            break;
        case 15: {
            longitude_ = (longitude_ << 8) | b;
            const double lat = static_cast<std::int32_t>(latitude_) * -4.190951585769653e-8;
            const double lon = static_cast<std::int32_t>(longitude_) * -8.381903171539307e-8;
            s.strikes.emplace_back(lat, lon);
            ++s.filled;
            // Example: a count of 3 returns to state 8 after the first and second strikes and
            // stops after the third.
            state_ = s.filled < static_cast<std::uint32_t>(s.count) ? 8 : kLightningStop;
            break;
        }
        default: state_ = kLightningStop; break;
        }
    }
}

void LightningStore::commit()
{
    StrikeSet* set = inProgress_;
    inProgress_ = nullptr;
    if (!set) return;
    // A set whose count exceeded kMaxStrikes, or whose reserve failed, has no array and is
    // discarded whole.
    if (set->count > 0 && !set->hasArray) {
        delete set;
        return;
    }
    std::vector<StrikeSet*> dropped;
    {
        std::lock_guard lock(mutex);
        if (!newest_) {
            oldest_ = newest_ = set;
        } else if (set->time > newest_->time) {
            const std::uint32_t limit = set->time - 1800u;
            while (oldest_ && oldest_->time <= limit) {
                StrikeSet* o = oldest_;
                oldest_ = o->newer;
                if (oldest_) oldest_->older = nullptr;
                else newest_ = nullptr;
                total_ -= o->filled;
                dropped.push_back(o);
            }
            set->older = newest_;
            if (newest_) newest_->newer = set;
            else oldest_ = set;
            newest_ = set;
        } else if (set->time < oldest_->time) {
            set->newer = oldest_;
            oldest_->older = set;
            oldest_ = set;
        } else {
            // Walks back from the newest to the last set not newer than this one; an equal time is
            // a duplicate and is dropped, otherwise the new set is linked just after it.
            StrikeSet* s = newest_;
            while (s && s->time > set->time) s = s->older;
            if (!s || s->time == set->time) {
                dropped.push_back(set);
                set = nullptr;
            } else {
                set->older = s;
                set->newer = s->newer;
                if (s->newer) s->newer->older = set;
                else newest_ = set;
                s->newer = set;
            }
        }
        // total_ adds the strikes actually filled, matching what the trim loop subtracts.
        if (set) total_ += set->filled;
    }
    // Deleting after unlocking keeps the lock short for the overlays.
    for (StrikeSet* s : dropped) delete s;
}

void LightningStore::clear()
{
    std::lock_guard lock(mutex);
    freeAllLocked();
}

// Merges the ascending times against the list, also ascending by time. Example: times 10, 20, 30
// against sets at 20 and 25 give 10 and 30: 10 precedes 20, 20 matches, 30 passes 25 and ends the
// list, so the tail loop adds it.
std::size_t LightningStore::missingTimes(const std::uint32_t* times, std::size_t count, std::uint32_t** out) const
{
    *out = nullptr;
    if (count == 0) return 0;
    auto* result = new (std::nothrow) std::uint32_t[count];
    if (!result) return 0;
    std::size_t n = 0, i = 0;
    {
        std::lock_guard lock(mutex);
        const StrikeSet* s = oldest_;
        while (i < count && s) {
            if (times[i] < s->time) {
                result[n++] = times[i++];
            } else if (times[i] == s->time) {
                ++i;
                s = s->newer;
            } else {
                s = s->newer;
            }
        }
    }
    while (i < count) result[n++] = times[i++];
    // When nothing is missing the buffer is freed, so *out stays null.
    if (n == 0) {
        delete[] result;
        return 0;
    }
    *out = result;
    return n;
}

// ---- radar frames ----------------------------------------------------------------------------

WeatherFrameStore::~WeatherFrameStore()
{
    // Deletes every linked frame and the one in progress without consulting refs.
    for (RadarFrame* f = oldest_; f;) {
        RadarFrame* n = f->newer;
        delete f;
        f = n;
    }
    delete inProgress_;
}

// Null is ignored; a frame reaching zero references is owned by nobody.
bool WeatherFrameStore::dropLocked(RadarFrame* frame) { return frame && --frame->refs == 0; }

void WeatherFrameStore::unlinkLocked(RadarFrame* f)
{
    // Patches the neighbours, or the end pointers when the frame sits at an end, then marks it
    // unlinked so next() searches by time instead.
    if (f->older) f->older->newer = f->newer;
    else if (oldest_ == f) oldest_ = f->newer;
    if (f->newer) f->newer->older = f->older;
    else if (newest_ == f) newest_ = f->older;
    f->older = f->newer = nullptr;
    f->inList = false;
    --frameCount_;
}

void WeatherFrameStore::beginUpdate()
{
    // Releasing drops the store's own reference to an unfinished frame.
    if (inProgress_) release(inProgress_);
    inProgress_ = new (std::nothrow) RadarFrame;
    state_ = 0;
    // With no frame, both stopped_ and the null pointer make feed return at once.
    stopped_ = inProgress_ == nullptr;
    pixelCount_ = pixelsFilled_ = 0;
}

bool WeatherFrameStore::allocatePixels()
{
    RadarFrame& f = *inProgress_;
    // Computed in 64 bits: 65535 by 65535 would overflow int. Example: 1000 columns by 2000 rows
    // gives 2,000,000 bytes, within kMaxFrameBytes.
    pixelCount_ = std::uint64_t{f.columns} * f.rows;
    if (pixelCount_ == 0 || pixelCount_ > kMaxFrameBytes) return false;
    f.pixels = new (std::nothrow) std::uint8_t[pixelCount_];
    if (f.pixels) return true;
    // After a failed allocation only frames of 1 MiB or less retry, first evicting the oldest held
    // frame when more than one is held.
    if (pixelCount_ > 1048576) return false;
    RadarFrame* victim = nullptr;
    {
        std::lock_guard lock(mutex);
        if (frameCount_ > 1 && oldest_) {
            victim = oldest_;
            unlinkLocked(victim);
            if (!dropLocked(victim)) victim = nullptr;
        }
    }
    // victim is null when a reader still holds it; that reader's release frees it later.
    delete victim;
    f.pixels = new (std::nothrow) std::uint8_t[pixelCount_];
    return f.pixels != nullptr;
}

void WeatherFrameStore::feed(const std::uint8_t* bytes, std::size_t count)
{
    // Header bytes collect in header_ across calls, so a header split over several feeds decodes
    // the same.
    if (!inProgress_ || stopped_) return;
    RadarFrame& f = *inProgress_;
    for (std::size_t i = 0; i < count; ++i) {
        if (stopped_ || state_ == kFrameFinished) return;
        const std::uint8_t b = bytes[i];
        if (state_ < kFramePixels) {
            header_[state_++] = b;
            if (state_ < kFramePixels) continue;
            // Header layout: time 0-3, latitude 4-7, longitude 8-11, key 12-13, x and y pixel size
            // 14-17, columns 18-19, rows 20-21, signed reference column and row 22-25.
            f.time = be32(header_);
            f.rawLatitude = static_cast<std::int32_t>(be32(header_ + 4));
            f.rawLongitude = static_cast<std::int32_t>(be32(header_ + 8));
            f.latitude = f.rawLatitude * -7.314590396335798e-10;
            f.longitude = f.rawLongitude * -1.4629180792671596e-9;
            f.key = be16(header_ + 12);
            // A raw size of 65535 gives 8000.0 and 0 gives 0.0.
            f.xPixelSize = be16(header_ + 14) * 8000.0 / 65535.0;
            f.yPixelSize = be16(header_ + 16) * 8000.0 / 65535.0;
            f.columns = be16(header_ + 18);
            f.rows = be16(header_ + 20);
            f.referenceColumn = static_cast<std::int16_t>(be16(header_ + 22));
            f.referenceRow = static_cast<std::int16_t>(be16(header_ + 24));
            // A zero-size, oversized or unallocatable frame stops the decoder; commit then
            // releases it.
            if (!allocatePixels()) {
                stopped_ = true;
                return;
            }
            continue;
        }
        // Each byte holds two pixels, high nibble first. Example: 3 pixels take two bytes, and the
        // second byte's low nibble is skipped because pixelsFilled_ has reached pixelCount_.
        f.pixels[pixelsFilled_++] = static_cast<std::uint8_t>(b >> 4);
        if (pixelsFilled_ < pixelCount_) f.pixels[pixelsFilled_++] = static_cast<std::uint8_t>(b & 0x0F);
        if (pixelsFilled_ >= pixelCount_) state_ = kFrameFinished;
    }
}

void WeatherFrameStore::commit()
{
    RadarFrame* frame = inProgress_;
    inProgress_ = nullptr;
    if (!frame) return;
    // Only a frame whose every pixel arrived is linked; anything partial is released.
    if (!frame->pixels || stopped_ || state_ != kFrameFinished) {
        release(frame);
        return;
    }
    std::vector<RadarFrame*> toFree;
    {
        std::lock_guard lock(mutex);
        const auto append = [&](RadarFrame* f) {
            f->older = newest_;
            f->newer = nullptr;
            if (newest_) newest_->newer = f;
            else oldest_ = f;
            newest_ = f;
            f->inList = true;
            ++frameCount_;
        };
        if (!newest_) {
            append(frame);
        } else if (frame->time > newest_->time) {
            // A frame newer than all held first evicts frames at least 5400 older; a reader still
            // holding one keeps it until release.
            const std::uint32_t limit = frame->time - 5400u;
            while (oldest_ && oldest_->time <= limit) {
                RadarFrame* o = oldest_;
                unlinkLocked(o);
                if (dropLocked(o)) toFree.push_back(o);
            }
            append(frame);
        } else if (frame->time < oldest_->time) {
            // Example: with five frames held, one older than all of them is prepended, and the cap
            // loop below unlinks it again at once.
            frame->newer = oldest_;
            oldest_->older = frame;
            oldest_ = frame;
            frame->inList = true;
            ++frameCount_;
        } else {
            RadarFrame* f = newest_;
            while (f && f->time > frame->time) f = f->older;
            // Same time, position and key is a duplicate, so the new copy is dropped; same time
            // with other values replaces the held frame in place, leaving frameCount_ unchanged.
            if (f && f->time == frame->time) {
                if (f->rawLatitude == frame->rawLatitude && f->rawLongitude == frame->rawLongitude && f->key == frame->key) {
                    if (dropLocked(frame)) toFree.push_back(frame);
                } else {
                    frame->older = f->older;
                    frame->newer = f->newer;
                    if (f->older) f->older->newer = frame;
                    else oldest_ = frame;
                    if (f->newer) f->newer->older = frame;
                    else newest_ = frame;
                    frame->inList = true;
                    f->older = f->newer = nullptr;
                    f->inList = false;
                    if (dropLocked(f)) toFree.push_back(f);
                }
            } else if (f) {
                // f is non-null here because the frame is not older than the oldest, so it links
                // just after the last older frame.
                frame->older = f;
                frame->newer = f->newer;
                if (f->newer) f->newer->older = frame;
                else newest_ = frame;
                f->newer = frame;
                frame->inList = true;
                ++frameCount_;
            }
        }
        // Caps the list at kMaxFrames by evicting from the old end.
        while (frameCount_ > kMaxFrames && oldest_) {
            RadarFrame* o = oldest_;
            unlinkLocked(o);
            if (dropLocked(o)) toFree.push_back(o);
        }
    }
    for (RadarFrame* f : toFree) delete f;
}

void WeatherFrameStore::clear()
{
    std::vector<RadarFrame*> toFree;
    {
        std::lock_guard lock(mutex);
        // Frames still referenced by a reader survive unlinked until release, and next() finds its
        // way from them by time.
        while (oldest_) {
            RadarFrame* o = oldest_;
            unlinkLocked(o);
            if (dropLocked(o)) toFree.push_back(o);
        }
        frameCount_ = 0;
    }
    for (RadarFrame* f : toFree) delete f;
}

RadarFrame* WeatherFrameStore::first()
{
    std::lock_guard lock(mutex);
    // The caller receives its own reference and must pass it to next or release.
    if (newest_) ++newest_->refs;
    return newest_;
}

RadarFrame* WeatherFrameStore::next(RadarFrame* frame)
{
    if (!frame) return nullptr;
    RadarFrame* result = nullptr;
    bool freeIt = false;
    {
        std::lock_guard lock(mutex);
        // A linked frame continues at its older neighbour; one unlinked since the reader got it
        // resumes at the newest held frame older than its time.
        if (frame->inList) {
            result = frame->older;
        } else {
            const std::uint32_t time = frame->time;
            for (RadarFrame* f = newest_; f; f = f->older) {
                if (f->time < time) {
                    result = f;
                    break;
                }
            }
        }
        if (result) ++result->refs;
        // The passed frame's reference is consumed, so walking first and then next until null
        // leaves no references behind.
        freeIt = dropLocked(frame);
    }
    if (freeIt) delete frame;
    return result;
}

void WeatherFrameStore::release(RadarFrame* frame)
{
    if (!frame) return;
    bool freeIt = false;
    {
        std::lock_guard lock(mutex);
        freeIt = dropLocked(frame);
    }
    if (freeIt) delete frame;
}

// Same merge as missingTimes, except that an entry matching a held time but differing in position
// or key is also reported missing.
std::size_t WeatherFrameStore::missingFrames(const RadarInventoryEntry* entries, std::size_t count,
                                             std::uint32_t** out) const
{
    *out = nullptr;
    if (count == 0) return 0;
    auto* result = new (std::nothrow) std::uint32_t[count];
    if (!result) return 0;
    std::size_t n = 0, i = 0;
    {
        std::lock_guard lock(mutex);
        const RadarFrame* f = oldest_;
        while (i < count && f) {
            const RadarInventoryEntry& e = entries[i];
            if (e.time < f->time) {
                result[n++] = e.time;
                ++i;
            } else if (e.time == f->time) {
                if (!(e.rawLatitude == f->rawLatitude && e.rawLongitude == f->rawLongitude && e.key == f->key))
                    result[n++] = e.time;
                ++i;
                f = f->newer;
            } else {
                f = f->newer;
            }
        }
    }
    while (i < count) result[n++] = entries[i++].time;
    if (n == 0) {
        delete[] result;
        return 0;
    }
    *out = result;
    return n;
}
