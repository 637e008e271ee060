// The upgrade package reader, both passes, on a scratch unit root.
//
// Input: the first byte chooses the form; odd: the rest follows the identification string and a
// correct end record is appended, so the install pass runs on whatever the records say; even: the
// rest is the whole file. The flash volume has a write budget, so no stream can fill the disk.
// Checked: the result and status agree (1 only with status 7; status one of 4, 6, 7, 8); nothing
// outside the flash volume changes (a sentinel beside it); no temporary file is left behind, a file
// no installer made whose name ends in "~" stays (in a folder no package may name), and no
// installed file is larger than its own checksum file says. The input is then read as a cut
// install's marker.
// fuzz-max-len: 16384

#include "fuzz_support.h"

#include "common/checksum_file.h"
#include "common/upgrade_package.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

class UpgradeFuzzClient final : public UpgradePackageClient {
public:
    void print(std::string_view line) override { FUZZ_CHECK(line.size() <= 255); }
};

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path root = fuzz::unitRoot();
    const std::filesystem::path fs = root / "fs";
    std::filesystem::remove_all(fs / "FlashFX Disk");
    std::filesystem::create_directories(fs / "FlashFX Disk");
    std::filesystem::create_directories(fs / "Hard Disk");
    std::ofstream(fs / "sentinel", std::ios::binary) << "sentinel";
    const std::filesystem::path others = fs / "FlashFX Disk" / "others~";
    std::filesystem::create_directories(others);
    std::ofstream(others / "notes~", std::ios::binary) << "others";
    host::setWriteBudget(host::Volume::flash, 1u << 20);

    std::vector<std::uint8_t> file;
    if (size > 0 && (data[0] & 1)) {
        file.assign(kUpgradePackageIdent, kUpgradePackageIdent + kUpgradePackageIdentLength);
        file.insert(file.end(), data + 1, data + size);
        const std::uint32_t crc =
            static_cast<std::uint32_t>(crc32(crc32(0, Z_NULL, 0), file.data(), static_cast<uInt>(file.size())));
        file.push_back(255);
        putBe32(file, 4);
        putBe32(file, crc);
    } else if (size > 0) {
        file.assign(data + 1, data + size);
    }
    {
        std::ofstream out(fs / "Hard Disk" / "VUpgrade.dat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    host::File package = host::File::open(L"\\Hard Disk\\VUpgrade.dat", host::Access::read, host::Share::read,
                                          host::Disposition::openExisting);
    FUZZ_CHECK(package.isOpen());
    UpgradeStatus status;
    UpgradeFuzzClient client;
    const int result = runUpgradePackage(status, package, client);
    const std::uint8_t code = status.status.load();
    FUZZ_CHECK(result == 0 || code == kUpgradeDone);
    FUZZ_CHECK(code == kUpgradeInvalidPackage || code == kUpgradeNoResources || code == kUpgradeDone ||
               code == kUpgradeNotAPackage);
    host::setWriteBudget(host::Volume::flash, std::nullopt);

    std::ifstream sentinel(fs / "sentinel", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(sentinel)), std::istreambuf_iterator<char>());
    FUZZ_CHECK(text == "sentinel");
    std::size_t topLevel = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(fs)) ++topLevel;
    FUZZ_CHECK(topLevel == 3);  // the two volumes and the sentinel
    const std::filesystem::path flash = fs / "FlashFX Disk";
    std::ifstream othersFile(others / "notes~", std::ios::binary);
    std::string othersText((std::istreambuf_iterator<char>(othersFile)), std::istreambuf_iterator<char>());
    FUZZ_CHECK(othersText == "others");
    for (auto it = std::filesystem::recursive_directory_iterator(flash); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        const std::filesystem::directory_entry& e = *it;
        if (e.path() == others) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = e.path().filename().string();
        FUZZ_CHECK(name.empty() || name.back() != '~');
        if (!e.is_regular_file()) continue;
        const std::filesystem::path relative = std::filesystem::relative(e.path(), flash);
        if (relative.begin()->string() == "CHECKSUM") continue;
        const std::filesystem::path sum = flash / "CHECKSUM" / relative;
        if (std::filesystem::exists(sum)) {
            std::ifstream in(sum);
            std::uint64_t length = 0;
            in >> length;
            FUZZ_CHECK(std::filesystem::file_size(e.path()) == length);
        }
    }

    // The input read as a cut install's marker: it names a package (a name, a length and an end
    // CRC, its check line holding) or none, and is never read past its bytes.
    {
        std::ofstream out(flash / "VUpgrade.run", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(std::min<std::size_t>(size, 600)));
    }
    const std::optional<UpgradeMarker> marker = readUpgradeMarker();
    FUZZ_CHECK(!marker || (!marker->name.empty() && marker->name.size() < 512));
    return 0;
}
