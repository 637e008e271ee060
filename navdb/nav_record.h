#pragma once
// Reference-counted database records.
//
// Every object the navigation and map databases hand out is a NavRecord: immutable once built,
// shared between threads by reference. Whoever hands a record out adds a reference (addRef);
// every holder releases exactly once (release). The last release destroys the record and its
// attachment, exactly once.

#include <atomic>
#include <cstdint>

class ObjBufWriter;

// Record kinds (also the kind of a block inside a container cell). 4, 6, 7 and 8 are no record
// kinds (they number the map databases).
enum class NavRecordKind : std::uint32_t {
    Airport = 0,
    Navaid = 1,
    Obstacle = 2,
    Airspace = 3,
    Place = 5,
    Fix = 9,
    WaterArea = 10,
    WaterLine = 11,
    Road = 12,
    Railroad = 13,
    Kind14 = 14,
    Kind15 = 15,
    Kind16Area = 16,
};

// Number of kind codes a container block can carry a decoder for (0 to 16).
inline constexpr std::uint32_t kNavRecordKindCount = 17;

// True for the kind codes above (not 4, 6, 7, 8, nor 17 and up).
constexpr bool isNavRecordKind(std::uint32_t kind)
{
    return kind < kNavRecordKindCount && kind != 4 && (kind < 6 || kind > 8);
}

// True for the kinds whose position is a bounding box (outlines), false for point kinds.
constexpr bool isBoxedNavRecordKind(std::uint32_t kind)
{
    return kind == 3 || (kind >= 10 && kind <= 13) || kind == 16;
}

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    // Takes one more reference.
    void addRef() { count_.fetch_add(1, std::memory_order_relaxed); }
    // Gives back one reference; the last one destroys the object. Returns the count left.
    std::uint32_t release()
    {
        const std::uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    std::uint32_t refCount() const { return count_.load(std::memory_order_relaxed); }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<std::uint32_t> count_{1};  // the constructor's reference
};

// What a map layer hangs on a record (its drawing cache); owned and deleted by the record.
class NavRecordAttachment {
public:
    virtual ~NavRecordAttachment() = default;
};

class NavRecord : public RefCounted {
public:
    NavRecord() = default;

    virtual std::uint32_t kind() const = 0;
    virtual float latitude() const = 0;
    virtual float longitude() const = 0;
    // Kinds that span cells note the (cell, index) they are stored under; others ignore it.
    virtual void setReference(std::uint32_t cell, std::uint32_t index) { (void)cell, (void)index; }
    // Writes the body in exactly the form the kind's decoder reads.
    virtual void serialise(ObjBufWriter& writer) const = 0;
    // Bytes serialise writes.
    virtual std::uint32_t size() const = 0;

    bool loaded() const { return loaded_; }

    NavRecordAttachment* attachment() const { return attachment_.load(std::memory_order_acquire); }
    // Hangs a new attachment on the record (the old one is deleted); the record owns it.
    void setAttachment(NavRecordAttachment* attachment)
    {
        delete attachment_.exchange(attachment, std::memory_order_acq_rel);
    }

protected:
    ~NavRecord() override { delete attachment_.load(std::memory_order_acquire); }
    // A stream constructor sets it once the whole body decoded.
    void setLoaded() { loaded_ = true; }

private:
    std::atomic<NavRecordAttachment*> attachment_{nullptr};
    bool loaded_ = false;
};
