#include "fuzz_support.h"

#include "base/persist/damaged_files.h"

#include "host/options.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace fuzz {
namespace {

std::filesystem::path& rootPath()
{
    static std::filesystem::path path;
    return path;
}

// The flash volume's folder in the unit root, "<root>/fs/FlashFX Disk/".
const std::string& flashFolder()
{
    static const std::string folder = (unitRoot() / "fs" / "FlashFX Disk").string() + "/";
    return folder;
}

// Where the unit root goes: a memory file system when the machine has one (a fuzz run writes and
// deletes files for every input, and a disk file system pays for writing them back), else the
// system's temporary folder.
std::filesystem::path scratchFolder()
{
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) return shm;
    return std::filesystem::temp_directory_path();
}

void removeRoot()
{
    std::error_code ec;
    if (!rootPath().empty()) std::filesystem::remove_all(rootPath(), ec);
}

// How many threads the process has. A thread is counted until it has gone through the whole of
// its exit. Read from /proc/self/stat (num_threads, the 18th field after the parenthesised
// name): one small read, several times cheaper than listing /proc/self/task.
int threadCount()
{
    char stat[1024];
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, stat, sizeof stat - 1) : -1;
    if (fd >= 0) ::close(fd);
    if (n <= 0) fail(__FILE__, __LINE__, "the process's thread count cannot be read (/proc/self/stat)");
    stat[n] = '\0';
    const char* at = std::strrchr(stat, ')');
    for (int field = 0; at != nullptr && field < 18; ++field) at = std::strchr(at + 1, ' ');
    if (at == nullptr) fail(__FILE__, __LINE__, "no thread count in /proc/self/stat");
    return std::atoi(at + 1);
}

// "id name, id name, ..." for the process's threads, for a report.
std::string threadList()
{
    std::string list;
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) return "(not listed)";
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        char name[32] = {};
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd >= 0 ? ::read(fd, name, sizeof name - 1) : 0;
        if (fd >= 0) ::close(fd);
        std::string shown(name, n > 0 ? static_cast<std::size_t>(n) : 0);
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        if (!list.empty()) list += ", ";
        list += std::string(entry->d_name) + " \"" + shown + "\"";
    }
    ::closedir(dir);
    return list;
}

}  // namespace

std::filesystem::path unitRoot()
{
    std::filesystem::path& root = rootPath();
    if (!root.empty()) return root;
    root = scratchFolder() / ("rz-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
    host::HostOptions options;
    options.unitRoot = root.string();
    // The root is thrown away: its saves need not reach the disk, and a flush per save would
    // slow every run of a target that saves to a few hundred inputs.
    options.syncToMedium = false;
    host::setOptions(options);
    std::atexit(removeRoot);
    return root;
}

void putFlashFile(const std::string& name, std::span<const std::uint8_t> bytes)
{
    const std::string path = flashFolder() + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (std::size_t at = 0; ok && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) at += static_cast<std::size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) fail(__FILE__, __LINE__, "the fuzz input could not be written to the unit root");
}

void removeFlashFile(const std::string& name)
{
    ::unlink((flashFolder() + name).c_str());
}

InputThreads::InputThreads() : before_(threadCount()) {}

// Real time and the system's count, not the layer's wait for threads let go
// (host::waitForLetGoThreads): the targets run the layer on its manual clock, which the layer's
// timed waits follow, so a hung thread would hold the run until libFuzzer's own time-out; and the
// layer's count drops when a body returns, before the thread's exit has run.
void InputThreads::waitForEnd() const
{
    const auto start = std::chrono::steady_clock::now();
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        const int now = threadCount();
        if (now <= before_) return;
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kThreadEndLimitMs)) {
            std::fprintf(stderr, "%d thread(s) started by this input still run %d ms after it; the process's threads: %s\n",
                         now - before_, kThreadEndLimitMs, threadList().c_str());
            fail(__FILE__, __LINE__, "the threads an input started end with it");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(1));
    }
}

void forgetDamagedFiles(std::initializer_list<const char*> names)
{
    clearDamagedFileNotices();
    for (const char* name : names) {
        for (int copy = 1; copy <= kDamagedFileKeptCopies; ++copy) {
            const std::string kept = std::string(name) + ".bad" + (copy > 1 ? std::to_string(copy) : std::string());
            removeFlashFile(kept);
            removeFlashFile(kept + ".told");
        }
    }
}

}  // namespace fuzz
