#pragma once
// The bindings of the state saver: one small object per saved state variable, one class per kind
// of value. Each binding names its variable with a StateKey, writes and parses the variable's text
// form and remembers the value last saved, so that a periodic save writes the file only when
// something worth saving changed.
//
// Saving happens in two steps: toString with commit set keeps the written value as pending, and
// only commitSaved (after the file was closed successfully) makes it the last saved copy;
// dropPending forgets it after a failed write, so the values still count as changed.
#include <atomic>
#include <cstddef>
#include <cstdint>

using StateKey = std::uint32_t;

class PersistedValue {
public:
    explicit PersistedValue(StateKey key) : key_(key) {}
    virtual ~PersistedValue() = default;
    PersistedValue(const PersistedValue&) = delete;
    PersistedValue& operator=(const PersistedValue&) = delete;

    // Parses the text into the variable; with changed 0 (a file load) the value also becomes the
    // last saved copy. Every parse takes the text up to its first non-number character.
    virtual void fromString(const char* text, int changed) = 0;
    // Writes the text form (at most size - 1 bytes and a NUL); returns its length. With commit
    // set the written value is kept as pending for commitSaved.
    virtual int toString(char* buffer, std::size_t size, int commit) = 0;
    virtual bool isChanged() = 0;
    // A value received from another display (the kinds that need their own rule override it).
    virtual void fromRemote(const char* text) { fromString(text, 1); }

    virtual void commitSaved() = 0;
    virtual void dropPending() = 0;

    StateKey key() const { return key_; }

private:
    StateKey key_;
};

// Numbers of the C runtime's forms: atoi, strtoul and atof on the text's leading number.
int parseStateInt(const char* text);
std::uint32_t parseStateUInt(const char* text);
double parseStateDouble(const char* text);

// A value with a last saved copy and a pending one, of type T.
template <class T>
class SavedCopy {
public:
    T saved{};
    void keep(T value)
    {
        pending_ = value;
        hasPending_ = true;
    }
    void commit()
    {
        if (hasPending_) saved = pending_;
        hasPending_ = false;
    }
    void drop() { hasPending_ = false; }

private:
    T pending_{};
    bool hasPending_ = false;
};

class IntValue : public PersistedValue {
public:
    IntValue(StateKey key, std::atomic<int>* variable) : PersistedValue(key), variable_(variable) {}
    void fromString(const char* text, int changed) override;
    int toString(char* buffer, std::size_t size, int commit) override;
    bool isChanged() override { return variable_->load(std::memory_order_relaxed) != copy_.saved; }
    void commitSaved() override { copy_.commit(); }
    void dropPending() override { copy_.drop(); }

protected:
    std::atomic<int>* variable_;
    SavedCopy<int> copy_;
};

class ByteValue : public PersistedValue {
public:
    ByteValue(StateKey key, std::atomic<std::uint8_t>* variable) : PersistedValue(key), variable_(variable) {}
    void fromString(const char* text, int changed) override;
    int toString(char* buffer, std::size_t size, int commit) override;
    bool isChanged() override { return variable_->load(std::memory_order_relaxed) != copy_.saved; }
    void commitSaved() override { copy_.commit(); }
    void dropPending() override { copy_.drop(); }

private:
    std::atomic<std::uint8_t>* variable_;
    SavedCopy<std::uint8_t> copy_;
};

class UIntValue : public PersistedValue {
public:
    UIntValue(StateKey key, std::atomic<std::uint32_t>* variable) : PersistedValue(key), variable_(variable) {}
    void fromString(const char* text, int changed) override;
    int toString(char* buffer, std::size_t size, int commit) override;
    bool isChanged() override { return variable_->load(std::memory_order_relaxed) != copy_.saved; }
    void commitSaved() override { copy_.commit(); }
    void dropPending() override { copy_.drop(); }

protected:
    std::atomic<std::uint32_t>* variable_;
    SavedCopy<std::uint32_t> copy_;
};

// Changed only once the value has moved 108000000 or more past the saved copy.
class SlowUIntValue : public UIntValue {
public:
    using UIntValue::UIntValue;
    bool isChanged() override { return variable_->load(std::memory_order_relaxed) - copy_.saved >= 108000000u; }
};

// A 64-bit count written in decimal like UIntValue (text saved by the 32-bit form reads the same),
// changed only once it has moved 108000000 or more past the saved copy: the trip distances, which
// a 32-bit count wraps after about 1,193 units of distance.
class SlowUInt64Value : public PersistedValue {
public:
    SlowUInt64Value(StateKey key, std::atomic<std::uint64_t>* variable) : PersistedValue(key), variable_(variable) {}
    void fromString(const char* text, int changed) override;
    int toString(char* buffer, std::size_t size, int commit) override;
    bool isChanged() override { return variable_->load(std::memory_order_relaxed) - copy_.saved >= 108000000u; }
    void commitSaved() override { copy_.commit(); }
    void dropPending() override { copy_.drop(); }

private:
    std::atomic<std::uint64_t>* variable_;
    SavedCopy<std::uint64_t> copy_;
};

class FloatValue : public PersistedValue {
public:
    FloatValue(StateKey key, std::atomic<float>* variable) : PersistedValue(key), variable_(variable) {}
    void fromString(const char* text, int changed) override;
    int toString(char* buffer, std::size_t size, int commit) override;
    bool isChanged() override { return variable_->load(std::memory_order_relaxed) != copy_.saved; }
    void commitSaved() override { copy_.commit(); }
    void dropPending() override { copy_.drop(); }

protected:
    float absoluteChange() const;
    std::atomic<float>* variable_;
    SavedCopy<float> copy_;
};

// Written with every write, never the cause of one.
class UnwatchedFloatValue : public FloatValue {
public:
    using FloatValue::FloatValue;
    bool isChanged() override { return false; }
};

// Changed from a difference of 0.1.
class CoarseFloatValue : public FloatValue {
public:
    using FloatValue::FloatValue;
    bool isChanged() override { return absoluteChange() >= 0.1f; }
};

// A course of one navigation source; loading it also sets the selected course when that source
// is the current one. Changed from a difference of 0.25.
class CourseValue : public FloatValue {
public:
    CourseValue(StateKey key, std::atomic<float>* variable, int source) : FloatValue(key, variable), source_(source) {}
    void fromString(const char* text, int changed) override;
    bool isChanged() override { return absoluteChange() >= 0.25f; }

private:
    int source_;
};

// gNavSource: loading a source also selects its course (and the position source for the GPSs).
class NavSourceValue : public IntValue {
public:
    NavSourceValue(StateKey key, std::atomic<int>* variable) : IntValue(key, variable) {}
    void fromString(const char* text, int changed) override;
};

// A value with a companion, written "%d %d". A file's lone number sets the value (0 becomes 1);
// fromPair, used for values from another display, sets both.
class IntPairValue : public IntValue {
public:
    IntPairValue(StateKey key, std::atomic<int>* variable, std::atomic<int>* companion)
        : IntValue(key, variable), companion_(companion)
    {
    }
    void fromString(const char* text, int changed) override;
    int toString(char* buffer, std::size_t size, int commit) override;
    void fromPair(const char* text);
    // Another display sends both numbers.
    void fromRemote(const char* text) override { fromPair(text); }

private:
    std::atomic<int>* companion_;
};

// gSelectedAltitude, plus 200000 in the text while an altitude capture is pending.
class SelectedAltitudeValue : public IntValue {
public:
    SelectedAltitudeValue(StateKey key, std::atomic<int>* variable) : IntValue(key, variable) {}
    void fromString(const char* text, int changed) override;
    int toString(char* buffer, std::size_t size, int commit) override;
};

// An altitude preset; the smallest int means not set.
class AltitudePresetValue : public IntValue {
public:
    using IntValue::IntValue;
    void fromString(const char* text, int changed) override;
};

// The page on the screen, restored into gRestoredPage.
class PageValue : public PersistedValue {
public:
    explicit PageValue(StateKey key) : PersistedValue(key) {}
    void fromString(const char* text, int changed) override;
    int toString(char* buffer, std::size_t size, int commit) override;
    bool isChanged() override;
    void commitSaved() override { copy_.commit(); }
    void dropPending() override { copy_.drop(); }

private:
    SavedCopy<int> copy_;
};

// An int reached through an owner's operations: a reader and an applier.
class AppliedIntValue : public PersistedValue {
public:
    using Reader = int (*)();
    using Applier = void (*)(int);
    AppliedIntValue(StateKey key, Reader reader, Applier applier)
        : PersistedValue(key), reader_(reader), applier_(applier)
    {
    }
    void fromString(const char* text, int changed) override;
    int toString(char* buffer, std::size_t size, int commit) override;
    bool isChanged() override { return reader_() != copy_.saved; }
    void commitSaved() override { copy_.commit(); }
    void dropPending() override { copy_.drop(); }

private:
    Reader reader_;
    Applier applier_;
    SavedCopy<int> copy_;
};

// The synthetic-approach target: restored only in demo playback.
class SapTargetValue : public PersistedValue {
public:
    explicit SapTargetValue(StateKey key) : PersistedValue(key) {}
    void fromString(const char* text, int changed) override;
    int toString(char* buffer, std::size_t size, int commit) override;
    bool isChanged() override;
    void fromRemote(const char* text) override;
    void commitSaved() override { copy_.commit(); }
    void dropPending() override { copy_.drop(); }

private:
    struct Copy {
        int state = 0;
        float first = 0.0f;
        float second = 0.0f;
        char name[8] = {};
    };
    SavedCopy<Copy> copy_;
};

// The approach mode: restored only in demo playback.
class ApproachModeValue : public IntValue {
public:
    ApproachModeValue(StateKey key, std::atomic<int>* variable) : IntValue(key, variable) {}
    void fromString(const char* text, int changed) override;
    void fromRemote(const char* text) override;
};

// The approach-executed flag: outside demo playback it follows "Require EXECUTE for Approach".
class ApproachExecutedValue : public IntValue {
public:
    ApproachExecutedValue(StateKey key, std::atomic<int>* variable) : IntValue(key, variable) {}
    void fromString(const char* text, int changed) override;
    void fromRemote(const char* text) override;
};

// The GPS sequencing mode: the file's value counts only in demo playback.
class GpsSequenceValue : public IntValue {
public:
    GpsSequenceValue(StateKey key, std::atomic<int>* variable) : IntValue(key, variable) {}
    void fromString(const char* text, int changed) override;
    void fromRemote(const char* text) override { IntValue::fromString(text, 1); }
};
