/*
 * Tests of the host layer's registry, device, store and memory calls, each run against a fresh
 * unit root in a temporary directory. The fixture points the host options at that root, reseeds
 * the registry and installs a record hook that collects every recorded line, so each test can
 * check both the results and the lines written. TearDown removes the hook and resets the options
 * before deleting the directory. builtInSerialHandles walks HKLM Drivers\Active and shows which
 * seeded values pass its string and number checks.
 */
#include "host/options.h"
#include "host/record.h"
#include "host/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A unit root of its own, with every recorded line collected.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the XXXXXX of the buffer in place, so the same string then holds the
        // created directory's path.
        std::string tmpl = (fs::temp_directory_path() / "rz-system-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ / "host");
        fs::create_directories(root_ / "fs");
        host::HostOptions opts;
        opts.unitRoot = root_.string();
        host::setOptions(opts);
        // The reseed comes after setOptions so the tree is rebuilt for this root; the seed-file
        // test shows that host/registry.ini is read on first use, not here.
        host::registry::reseed();
        host::setRecordHook([this](const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override
    {
        // The hook captures this, so it is removed before the fixture goes away.
        host::setRecordHook(nullptr);
        host::setOptions(host::HostOptions{});
        fs::remove_all(root_);
    }
    bool recorded(const std::string& line) const
    {
        for (const auto& l : lines_)
            if (l == line) return true;
        return false;
    }

    bool recordedStarting(const std::string& prefix) const
    {
        for (const auto& l : lines_)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

    fs::path root_;
    std::vector<std::string> lines_;
};

// The start-up walk over the active drivers, as the display program does it.
std::vector<std::uint32_t> builtInSerialHandles()
{
    std::vector<std::uint32_t> handles;
    auto active = host::RegistryKey::openMachine(L"Drivers\\Active");
    if (!active) return handles;
    // Subkeys are read by index until subkeyName returns nothing; a subkey that fails to open or
    // has no text Key value is skipped, not treated as the end.
    for (std::uint32_t i = 0;; ++i) {
        const auto name = active->subkeyName(i);
        if (!name) break;
        const auto sub = active->open(*name);
        if (!sub) continue;
        const auto key = sub->value(L"Key");
        const auto text = key ? key->text() : std::nullopt;
        if (!text) continue;
        for (int port = 4; port <= 7; ++port) {
            // The wide-string comparison is exact, so a Key value that differs only in letter case
            // never matches.
            if (*text != L"Drivers\\BuiltIn\\Serial" + std::to_wstring(port)) continue;
            const auto hnd = sub->value(L"Hnd");
            const auto number = hnd ? hnd->number() : std::nullopt;
            // A handle counts only if number() yields a value, and at most four are kept.
            if (number && handles.size() < 4) handles.push_back(*number);
        }
    }
    return handles;
}

// Of the five seeded subkeys, 01 gives 0x1234; 02 fails the case-exact Key match; 03's Hnd is too
// short to read as a number; 04's Key is not text; 05 still matches because value names ignore
// case, giving 0xFFFFFFFF.
TEST_F(SystemTest, RegistrySeedEnumerateAndTypedValues)
{
    const char* seed =
        "# active drivers\n"
        "[Drivers\\Active\\01]\n"
        "Key = sz:Drivers\\BuiltIn\\Serial4\n"
        "Hnd = dword:0x1234\n"
        "[drivers\\ACTIVE\\02]\r\n"  // same key, other letter case
        "Key = sz:drivers\\builtin\\serial5\n"  // differs in case only: not taken
        "Hnd = dword:7\n"
        "[Drivers\\Active\\03]\n"
        "Key = sz:Drivers\\BuiltIn\\Serial6\n"
        "Hnd = hex(4):34,12\n"  // a 32-bit number of 2 bytes: not taken
        "[Drivers\\Active\\04]\n"
        "Key = hex:44,00\n"  // not a string
        "Hnd = dword:9\n"
        "[Drivers\\Active\\05]\n"
        "key = sz:Drivers\\BuiltIn\\Serial7\n"
        "HND = dword:4294967295\n"
        "@ = sz:unnamed\n";
    ASSERT_EQ(host::registry::loadSeedText(seed), "");

    // Paths ignore case on lookup, but path() keeps the spelling of the section that first created
    // the key, while the record line keeps the caller's spelling.
    auto active = host::RegistryKey::openMachine(L"DRIVERS\\active");
    ASSERT_TRUE(active);
    EXPECT_EQ(active->path(), L"Drivers\\Active");
    std::vector<std::wstring> names;
    for (std::uint32_t i = 0; const auto n = active->subkeyName(i); ++i) names.push_back(*n);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"01", L"02", L"03", L"04", L"05"}));

    EXPECT_EQ(builtInSerialHandles(), (std::vector<std::uint32_t>{0x1234, 0xFFFFFFFFu}));

    const auto odd = active->open(L"03")->value(L"Hnd");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->type, host::RegistryType::Number32);
    EXPECT_EQ(odd->bytes, (std::vector<std::uint8_t>{0x34, 0x12}));
    EXPECT_FALSE(odd->number());
    EXPECT_EQ(active->open(L"05")->value(L"")->text(), L"unnamed");
    EXPECT_FALSE(host::RegistryKey::openMachine(L"Drivers\\Missing"));
    EXPECT_TRUE(recorded("registry: open HKLM\\DRIVERS\\active"));
    EXPECT_TRUE(recorded("registry: open HKLM\\Drivers\\Missing: not found"));

    // A bad seed loads nothing and leaves the tree as it was.
    const std::string error = host::registry::loadSeedText("[A]\nx = sz:1\ny = dword:0x1FFFFFFFF\n");
    // A failure is reported as the line and reason; an empty string means success.
    EXPECT_EQ(error, "line 3: not a 32-bit number");
    EXPECT_TRUE(host::RegistryKey::openMachine(L"Drivers\\Active\\01"));
    EXPECT_FALSE(host::RegistryKey::openMachine(L"A"));
    for (const char* bad : {"x = sz:1\n", "[A\n", "[A]\nno equals\n", "[A]\n = sz:1\n", "[A]\nx = int:1\n",
                            "[A]\nx = hex:1,,2\n", "[A]\nx = hex:123\n", "[A]\nx = hex(z):00\n", "[\\]\n"})
        EXPECT_NE(host::registry::loadSeedText(bad), "") << bad;

    // Built in code, and values replaced by name ignoring case.
    host::registry::clear();
    // createMachine returns the key itself, and setting HND replaces Hnd because value names
    // compare without case, so only the handle 2 is left.
    auto k = host::RegistryKey::createMachine(L"Drivers\\Active\\10");
    k.setValue(L"Key", host::RegistryValue::fromString(L"Drivers\\BuiltIn\\Serial5"));
    k.setValue(L"Hnd", host::RegistryValue::fromNumber32(1));
    k.setValue(L"HND", host::RegistryValue::fromNumber32(2));
    EXPECT_EQ(builtInSerialHandles(), (std::vector<std::uint32_t>{2}));
}

TEST_F(SystemTest, RegistrySeedFileIsReadOnFirstUse)
{
    std::ofstream(root_ / "host" / "registry.ini") << "[Drivers\\Active\\07]\nKey = sz:Drivers\\BuiltIn\\Serial7\n"
                                                      "Hnd = dword:77\n";
    // The file is written after SetUp has reseeded, yet its value is seen here, so the seed file
    // is read on this first use of the tree.
    EXPECT_EQ(builtInSerialHandles(), (std::vector<std::uint32_t>{77}));
    EXPECT_NE(host::registry::loadSeedFile((root_ / "none.ini").string()), "");

    // A bad seed file is refused on the record and the tree starts empty.
    std::ofstream(root_ / "host" / "registry.ini") << "[Drivers\\Active\\07]\nHnd = dword:x\n";
    host::registry::reseed();
    EXPECT_TRUE(builtInSerialHandles().empty());
    EXPECT_TRUE(recordedStarting("registry: seed refused: " + (root_ / "host" / "registry.ini").string() +
                                 " line 2: not a 32-bit number"));
}

TEST_F(SystemTest, StoreDevicesAndMemoryAreRecorded)
{
    // The device handle is recorded as eight hex digits: 0x1234 becomes 0x00001234.
    EXPECT_TRUE(host::deactivateDevice(0x1234));
    EXPECT_TRUE(recorded("device: deactivate 0x00001234"));

    const auto real = host::storeFreeBytes();
    ASSERT_TRUE(real);
    EXPECT_GT(*real, 0u);
    host::HostOptions opts = host::options();
    // With the option set, the figure comes from the options instead of the file system, and the
    // record line marks it as such.
    opts.storeFreeBytes = 5242879;
    host::setOptions(opts);
    EXPECT_EQ(host::storeFreeBytes(), 5242879u);
    EXPECT_TRUE(recorded("store: free 5242879 bytes (option)"));

    const host::MemoryStatus m = host::memoryStatus();
    EXPECT_GT(m.totalPhysical, 0u);
    EXPECT_LE(m.availablePhysical, m.totalPhysical);
    EXPECT_LE(m.availableVirtual, m.totalVirtual);
    EXPECT_LE(m.loadPercent, 100u);
    EXPECT_TRUE(recordedStarting("memory: status: physical available "));

    // After a reset, 8192 pages of 4096 bytes are split between storage and programs. A split of 0
    // or of all 8192 storage pages is refused and leaves 768 in place, so programs keep 7424.
    host::resetMemoryDivision();
    const host::MemoryDivision d = host::memoryDivision();
    EXPECT_EQ(d.pageSize, 4096u);
    EXPECT_EQ(d.storagePages + d.programPages, 8192u);
    EXPECT_TRUE(host::setStoragePages(768));
    EXPECT_EQ(host::memoryDivision().storagePages, 768u);
    EXPECT_EQ(host::memoryDivision().programPages, 8192u - 768u);
    EXPECT_FALSE(host::setStoragePages(0));
    EXPECT_FALSE(host::setStoragePages(8192));
    EXPECT_EQ(host::memoryDivision().storagePages, 768u);
    EXPECT_TRUE(recorded("memory: division set: storage 768 pages"));
    EXPECT_TRUE(recorded("memory: division set: storage 0 pages: refused"));

    // The same lines reach host.log.
    std::ifstream log(root_ / "host" / "host.log");
    // The log file under host in the unit root gets the same lines as the hook.
    std::string line;
    bool found = false;
    while (std::getline(log, line)) found = found || line == "device: deactivate 0x00001234";
    EXPECT_TRUE(found);
}

}  // namespace
