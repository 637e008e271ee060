#include "fuzz_support.h"

#include "base/persist/damaged_files.h"

#include "host/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <system_error>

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
