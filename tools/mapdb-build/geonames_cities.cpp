/*
 * Decodes a buffer of length-prefixed protobuf messages, one city each, into GeoNamesCity records.
 * PbfCursor reads varints, skips and string slices, each bounded by the buffer end. The decoder
 * walks each message's fields by wire type, taking strings from tags 2, 3, 7 and 8, population
 * from tag 9, and longitude and latitude from tags 10 and 11 as zigzag deltas in 1/100000 degree.
 * The running position carries over from message to message, even for a message that is dropped
 * for lacking one coordinate. Any malformed field stops decoding with an error that names its byte
 * offset.
 */
#include "geonames_cities.h"

#include <algorithm>

namespace {

class PbfCursor {
public:
    PbfCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= size_; }

    bool varint(std::uint64_t& value)
    {
        value = 0;
        // At most ten bytes: the tenth (shift 63) may carry only bit 0, so any other payload bit
        // means more than 64 bits. A tenth byte that still has the continuation bit ends the loop
        // and fails.
        for (int shift = 0; shift < 70; shift += 7) {
            if (pos_ >= size_) return false;
            const std::uint8_t b = data_[pos_++];
            if (shift == 63 && (b & 0x7e) != 0) return false;  // more than 64 bits
            value |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
    bool skip(std::uint64_t n)
    {
        // Comparing with the bytes left, not pos_ + n, keeps a huge n from overflowing.
        if (n > size_ - pos_) return false;
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    bool bytes(std::uint64_t n, std::string& out)
    {
        if (n > size_ - pos_) return false;
        out.assign(reinterpret_cast<const char*>(data_ + pos_), static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Zigzag maps 0, 1, 2, 3 to 0, -1, 1, -2.
std::int64_t pbfZigzag(std::uint64_t n) { return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1); }

// Limits in 1/100000 degree: 9,000,000 for latitude and 18,000,000 for longitude.
constexpr std::int64_t kMaxLatitude = 90 * 100000LL, kMaxLongitude = 180 * 100000LL;

}  // namespace

bool decodeGeoNamesCities(const std::uint8_t* data, std::size_t size, std::vector<GeoNamesCity>& out,
                          std::string& error)
{
    out.clear();
    // Null data counts as empty: the loop never runs and the result is true with no cities.
    if (data == nullptr) size = 0;
    PbfCursor c(data, size);
    // Running sums shared by every message; each coordinate field adds to them.
    std::int64_t lat = 0, lon = 0;
    auto fail = [&](const char* what, std::size_t at) {
        error = std::string(what) + " at byte " + std::to_string(at);
        return false;
    };
    while (!c.atEnd()) {
        const std::size_t start = c.pos();
        std::uint64_t length = 0;
        if (!c.varint(length)) return fail("a bad message length", start);
        // The varint never moves past size, so size - c.pos() cannot underflow.
        if (length > size - c.pos()) return fail("a message past the end", start);
        const std::size_t end = c.pos() + static_cast<std::size_t>(length);
        GeoNamesCity city;
        bool hasLat = false, hasLon = false;
        while (c.pos() < end) {
            const std::size_t fieldAt = c.pos();
            std::uint64_t key = 0, value = 0;
            if (!c.varint(key)) return fail("a bad field key", fieldAt);
            const std::uint64_t tag = key >> 3;
            switch (key & 7) {
            case 0:
                if (!c.varint(value)) return fail("a bad varint", fieldAt);
                // Clamped to 32 bits: 5,000,000,000 becomes 4,294,967,295.
                if (tag == 9) city.population = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xffffffffu));
                if (tag == 10 || tag == 11) {
                    std::int64_t& coordinate = tag == 10 ? lon : lat;
                    const std::int64_t limit = tag == 10 ? kMaxLongitude : kMaxLatitude;
                    const std::int64_t delta = pbfZigzag(value);
                    // Bounding the delta first keeps the addition from overflowing; 2 * limit is
                    // the widest legal step, from -limit to +limit.
                    if (delta < -2 * limit || delta > 2 * limit) return fail("a position outside the globe", fieldAt);
                    coordinate += delta;
                    if (coordinate < -limit || coordinate > limit) return fail("a position outside the globe", fieldAt);
                    (tag == 10 ? hasLon : hasLat) = true;
                }
                break;
            // Wire types 1 and 5 are fixed 64- and 32-bit fields, skipped whole; every other type
            // not handled here fails.
            case 1:
                if (!c.skip(8)) return fail("a field past the end", fieldAt);
                break;
            case 5:
                if (!c.skip(4)) return fail("a field past the end", fieldAt);
                break;
            case 2: {
                std::uint64_t n = 0;
                // A string's length is bounded by its own message, not just the buffer.
                if (!c.varint(n) || n > end - c.pos()) return fail("a string past its message", fieldAt);
                std::string* target = tag == 2 ? &city.name
                                    : tag == 3 ? &city.country
                                    : tag == 7 ? &city.featureCode
                                    : tag == 8 ? &city.adminCode
                                               : nullptr;
                if (target != nullptr ? !c.bytes(n, *target) : !c.skip(n)) return fail("a string past the end", fieldAt);
                break;
            }
            default:
                return fail("an unknown wire type", fieldAt);
            }
            // A fixed-size skip can cross the message end while staying inside the buffer; this
            // catches it.
            if (c.pos() > end) return fail("a field past its message", fieldAt);
        }
        if (hasLat && hasLon) {
            // Example: a running latitude of 4071280 gives 40.7128 degrees.
            city.latitude = static_cast<double>(lat) / 100000.0;
            city.longitude = static_cast<double>(lon) / 100000.0;
            out.push_back(std::move(city));
        }
    }
    return true;
}
