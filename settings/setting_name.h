#pragma once
// A name setting (an aux input's user name): 24 bytes, at most 11 characters kept, read and
// written whole under its own lock, since the display-unit link's reader may set it while the
// UI thread draws it.

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

class SettingName {
public:
    static constexpr std::size_t kSize = 24;
    static constexpr int kMaxLength = 11;

    explicit SettingName(const char* text = "") { set(text); }
    SettingName(const SettingName&) = delete;
    SettingName& operator=(const SettingName&) = delete;

    // Keeps at most 11 characters ("%.11s").
    void set(const char* text)
    {
        std::lock_guard lock(mutex_);
        std::snprintf(text_, kSize, "%.11s", text != nullptr ? text : "");
    }
    std::string get() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }
    // Widens the name into `out` (at most size - 1 characters, always terminated), without
    // allocating.
    void copyWide(wchar_t* out, std::size_t size) const
    {
        if (size == 0) return;
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (; n + 1 < size && text_[n] != 0; ++n) out[n] = static_cast<wchar_t>(static_cast<unsigned char>(text_[n]));
        out[n] = 0;
    }
    std::wstring wide() const
    {
        const std::string narrow = get();
        std::wstring out;
        for (unsigned char c : narrow)
            out += static_cast<wchar_t>(c);
        return out;
    }

private:
    mutable std::mutex mutex_;
    char text_[kSize] = {};
};
