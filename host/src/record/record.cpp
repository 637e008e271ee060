/*
 * Appends one "category: text" line to host.log in the host directory, opening and closing the
 * file on each call under a mutex, then passes the same line to an optional hook that
 * setRecordHook swaps.
 */
#include "host/record.h"

#include "host/options.h"

#include <cstdio>
#include <mutex>

namespace host {
namespace {
std::mutex gMutex;
RecordHook gHook;
}

void record(std::string_view category, std::string_view text)
{
    std::string line;
    line.reserve(category.size() + text.size() + 2);
    line.append(category).append(": ").append(text);
    RecordHook hook;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        const std::string path = options().hostDir() + "/host.log";
        if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
            std::fwrite(line.data(), 1, line.size(), f);
            std::fputc('\n', f);
            std::fclose(f);
        }
        // The hook is copied under the lock and called after it is released, so a hook may itself
        // call record or setRecordHook without deadlocking.
        hook = gHook;
    }
    if (hook) hook(line);
}

RecordHook setRecordHook(RecordHook hook)
{
    std::lock_guard<std::mutex> lock(gMutex);
    RecordHook old = std::move(gHook);
    gHook = std::move(hook);
    return old;
}

}  // namespace host
