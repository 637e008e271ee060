#pragma once
// The options of a choice setting: a value and a label each, an optional callback that composes
// a label at run time and a predicate that takes options out of reach. Shared by the choice items
// that use it, which hold one reference each; the list deletes itself when the last goes.

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Room of the buffer a label callback may write into, its NUL included.
inline constexpr std::size_t kOptionLabelSize = 128;

// (index, value, buffer of kOptionLabelSize characters): a label, or null for the static one.
using OptionLabelCallback = const wchar_t* (*)(int index, int value, wchar_t* buffer);
// (index, value): non-zero when stepping cannot reach the option.
using OptionDisabledPredicate = int (*)(int index, int value);

class OptionList {
public:
    // labels may be null (no labels); a null label stays null.
    OptionList(int count, const int* values, const wchar_t* const* labels);
    virtual ~OptionList() = default;
    OptionList(const OptionList&) = delete;
    OptionList& operator=(const OptionList&) = delete;

    int count() const { return static_cast<int>(values_.size()); }
    // 0 on an empty list; an index below 0 gives the first value, one past the end the last.
    int valueAt(int index) const;
    // Null on an empty list; the index is held in the list; the callback's text when it gives
    // one, else the static label (null without labels).
    const wchar_t* labelAt(int index, wchar_t* buffer) const;
    // -1 on an empty list, else the index whose value lies nearest (the first on ties).
    int indexOfValue(int value) const;
    bool isOptionDisabled(int index) const;
    void setLabelCallback(OptionLabelCallback callback) { labelCallback_ = callback; }
    void setDisabledPredicate(OptionDisabledPredicate predicate) { disabled_ = predicate; }

    // References: every user holds one; the last release deletes the list.
    void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release();
    int references() const { return refs_.load(std::memory_order_relaxed); }

private:
    std::atomic<int> refs_{0};
    std::vector<int> values_;
    std::optional<std::vector<std::optional<std::wstring>>> labels_;
    OptionLabelCallback labelCallback_ = nullptr;
    OptionDisabledPredicate disabled_ = nullptr;
};
