// The volumes, the unit path resolver's public face, and the write budget test hook.
#include "unit_path.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <mutex>

namespace host {
namespace {

// Guards gBudget: every read and change of a budget takes this lock.
std::mutex gBudgetMutex;
// One optional byte budget per volume, indexed by index(v); an empty entry means writes to that
// volume are not limited.
std::array<std::optional<std::uint64_t>, 4> gBudget;

std::size_t index(Volume v) { return static_cast<std::size_t>(v); }

}  // namespace

std::wstring_view volumePath(Volume v)
{
    switch (v) {
    case Volume::flash: return L"\\FlashFX Disk";
    case Volume::card: return L"\\Storage Card";
    case Volume::usb: return L"\\Hard Disk";
    case Volume::store: break;
    }
    // Volume::store, and any value not listed above, is the root.
    return L"\\";
}

std::string volumeFolder(Volume v)
{
    auto r = files_detail::resolve(volumePath(v));
    // An empty string when resolve rejects the path.
    return r ? r->host : std::string();
}

bool volumePresent(Volume v)
{
    auto r = files_detail::resolve(volumePath(v));
    return r && r->exists;
}

std::optional<std::uint64_t> volumeFreeBytes(Volume v)
{
    auto r = files_detail::resolve(volumePath(v));
    if (!r) return std::nullopt;
    if (!r->exists) {
        setLastError(err::pathNotFound);
        return std::nullopt;
    }
    struct statvfs st {};
    if (::statvfs(r->host.c_str(), &st) != 0) {
        setLastError(files_detail::errorFromErrno(errno));
        return std::nullopt;
    }
    // Bytes available to unprivileged writers: 1000 free blocks of 4096 bytes give 4,096,000.
    std::uint64_t free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    std::lock_guard lock(gBudgetMutex);
    // A set budget caps the reported free space, so the test hook can make a large disk look
    // nearly full.
    if (const auto& b = gBudget[index(v)]) free = std::min(free, *b);
    return free;
}

Volume volumeOf(std::wstring_view unitPath)
{
    auto r = files_detail::resolve(unitPath);
    return r ? r->volume : Volume::store;
}

std::optional<std::string> hostPath(std::wstring_view unitPath)
{
    auto r = files_detail::resolve(unitPath);
    if (!r) return std::nullopt;
    return r->host;
}

void setWriteBudget(Volume v, std::optional<std::uint64_t> bytes)
{
    std::lock_guard lock(gBudgetMutex);
    gBudget[index(v)] = bytes;
}

namespace files_detail {

std::size_t takeBudget(Volume v, std::size_t want)
{
    std::lock_guard lock(gBudgetMutex);
    auto& b = gBudget[index(v)];
    // With no budget the whole request is allowed and nothing is counted.
    if (!b) return want;
    // The grant is taken out at once: with want 100 and 30 left, n is 30 and the budget drops to
    // 0.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(want, *b));
    *b -= n;
    return n;
}

void giveBack(Volume v, std::size_t unused)
{
    std::lock_guard lock(gBudgetMutex);
    if (auto& b = gBudget[index(v)]) *b += unused;
}

std::uint32_t writeWithinBudget(int fd, Volume v, const char* data, std::size_t size, std::size_t* written)
{
    // Reserving the bytes before writing keeps concurrent writers from exceeding the budget
    // together.
    const std::size_t allowed = takeBudget(v, size);
    std::size_t done = 0;
    std::uint32_t error = err::none;
    while (done < allowed) {
        const ssize_t n = ::write(fd, data + done, allowed - done);
        if (n < 0) {
            // A write interrupted by a signal is retried.
            if (errno == EINTR) continue;
            error = errorFromErrno(errno);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Bytes granted but not written, after an error, go back to the budget.
    giveBack(v, allowed - done);
    // A shortfall with no write error is reported as disk full: size 100 with 30 allowed writes 30
    // and returns diskFull.
    if (error == err::none && done < size) error = err::diskFull;
    if (written) *written = done;
    return error;
}

}  // namespace files_detail
}  // namespace host
