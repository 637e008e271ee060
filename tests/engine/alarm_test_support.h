#pragma once
// Shared by the alarm tests: a guard that puts settings and globals back as they were, and a
// condition run by id over the alarms start-up creates.

#include "engine/alarm.h"

#include <atomic>
#include <functional>
#include <vector>

// Remembers each value it is handed and restores it when it goes out of scope.
class RestoreGuard {
public:
    RestoreGuard() = default;
    RestoreGuard(const RestoreGuard&) = delete;
    RestoreGuard& operator=(const RestoreGuard&) = delete;
    ~RestoreGuard()
    {
        for (auto it = restores_.rbegin(); it != restores_.rend(); ++it) (*it)();
    }
    // Keeps the present value and sets v.
    template <class T, class V>
    void set(std::atomic<T>& word, V v)
    {
        const T old = word.load();
        restores_.push_back([&word, old] { word.store(old); });
        word.store(static_cast<T>(v));
    }
    template <class T>
    void keep(T& value)
    {
        const T old = value;
        restores_.push_back([&value, old] { value = old; });
    }

private:
    std::vector<std::function<void()>> restores_;
};
