#include "fuzz_support.h"

#include "base/persist/damaged_files.h"

#include "host/options.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

namespace fuzz {
namespace {

std::filesystem::path& rootPath()
{
    static std::filesystem::path path;
    return path;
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
    root = std::filesystem::temp_directory_path() / ("rz-fuzz-" + std::to_string(::getpid()));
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
    std::ofstream out(unitRoot() / "fs" / "FlashFX Disk" / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail(__FILE__, __LINE__, "the fuzz input could not be written to the unit root");
}

void removeFlashFile(const std::string& name)
{
    std::error_code ec;
    std::filesystem::remove(unitRoot() / "fs" / "FlashFX Disk" / name, ec);
}

void forgetDamagedFiles(std::initializer_list<const char*> names)
{
    clearDamagedFileNotices();
    for (const char* name : names) {
        removeFlashFile(std::string(name) + ".bad");
        removeFlashFile(std::string(name) + ".bad.told");
    }
}

}  // namespace fuzz
