// scripts/prepare-unit on a temporary copy of sample/: the simulator-only settings of
// sample/sim-settings.ini (the servo link on serial port 3 and the servo directions, safety gates
// of the autopilot) reach the unit's settings only while its host.ini binds COM2 to a simulator,
// leave both files of the pair once it binds anything else, and every file the script writes
// passes the settings store's own trailer check. The traffic sample (sample-traffic-wx/) binds
// the ADS-B receiver, the GPS and the GTX 330 behind its co-processor and opens no gate.

#include "base/demo_mode.h"
#include "base/storage_volumes.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/settings_store.h"
#include "sim/simulated_devices.h"

#include "host/options.h"
#include "host/serial.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const wchar_t* const kDat = L"\\FlashFX Disk\\Settings.dat";
const wchar_t* const kBak = L"\\FlashFX Disk\\Settings.bak";

// The keys looked at: serial port 1 in and out (AHRS), port 4 in (GPS), then the gates: port 3
// in and out (servo link) and the roll and pitch servo directions; then the inputs of ports 2, 5
// and 6 and the outputs of ports 2 and 6.
constexpr std::array<SettingKey, 12> kKeys = {2, 161, 8, 6, 163, 975, 976, 4, 10, 12, 162, 166};
constexpr int kAbsent = -1;  // what an item holds when no file line set it

struct Loaded {
    bool loaded = false;
    std::array<int, kKeys.size()> values{};
    int operator[](SettingKey key) const
    {
        for (std::size_t i = 0; i < kKeys.size(); ++i)
            if (kKeys[i] == key) return values[i];
        return kAbsent;
    }
};

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PrepareUnit : public ::testing::Test {
protected:
    fs::path base;
    host::HostOptions saved;

    void SetUp() override
    {
        saved = host::options();
        gDemoMode = 0;
        gStorageCardPresent = 0;
        base = fs::temp_directory_path() / (std::string("rz-prepare-").append(std::to_string(::getpid())) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        fs::create_directories(base);
        fs::copy(fs::path(RZ_SOURCE_DIR) / "sample", sample(), fs::copy_options::recursive);
    }
    void TearDown() override
    {
        host::setOptions(saved);
        fs::remove_all(base);
    }

    fs::path sample() const { return base / "sample"; }
    fs::path unit() const { return base / "unit"; }
    fs::path flash(const char* name) const { return unit() / "fs" / "FlashFX Disk" / name; }

    // Puts `line` in place of a root's com2 lines (none when empty).
    static void setCom2(const fs::path& root, const std::string& line)
    {
        std::istringstream in(read(root / "host" / "host.ini"));
        std::string text;
        for (std::string l; std::getline(in, l);)
            if (l.rfind("com2", 0) != 0) text += l + "\n";
        if (!line.empty()) text += line + "\n";
        std::ofstream(root / "host" / "host.ini", std::ios::binary | std::ios::trunc) << text;
    }

    int prepare() const
    {
        const std::string command = "bash '" + std::string(RZ_SOURCE_DIR) + "/scripts/prepare-unit' '" +
                                    sample().string() + "' '" + unit().string() + "' >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    // Loads the unit's settings through the store; with a change, sets that key and saves as the
    // program does (the older file of the pair gets every key under a newer UPDATE).
    Loaded load(SettingKey changeKey = 0, int changeValue = 0) const
    {
        host::HostOptions o;
        o.unitRoot = unit().string();
        host::setOptions(o);
        std::array<std::atomic<int>, kKeys.size()> bound{};
        ItemList list(true);
        for (std::size_t i = 0; i < kKeys.size(); ++i)
            list.add(new IntegerItem(kKeys[i], L"Key", kAbsent, 1000, kAbsent, &bound[i]));
        SettingsStore store(kDat, kBak);
        store.addItemList(&list);
        Loaded result;
        result.loaded = store.load();
        if (changeKey != 0) {
            static_cast<IntegerItem*>(store.findItem(changeKey))->setValue(changeValue);
            store.markDirty();
            store.save(false);
        }
        for (std::size_t i = 0; i < kKeys.size(); ++i) result.values[i] = bound[i].load();
        return result;
    }
};

void expectGates(const Loaded& s, bool open)
{
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(s[2], 1) << "serial port 1: AHRS-1, in any case";
    EXPECT_EQ(s[161], 6);
    EXPECT_EQ(s[8], 3) << "serial port 4: GPS, in any case";
    for (SettingKey key : {6u, 163u}) EXPECT_EQ(s[key], open ? 43 : kAbsent) << "servo link, key " << key;
    for (SettingKey key : {975u, 976u}) EXPECT_EQ(s[key], open ? 1 : kAbsent) << "servo direction, key " << key;
}

TEST_F(PrepareUnit, GatesOnlyWhereCom2IsSimulated)
{
    struct Case {
        const char* what;
        const char* line;  // host.ini's com2 line; null: as shipped, "": none (the default)
        bool simulated;
    };
    const Case cases[] = {
        {"as shipped", nullptr, true},
        {"the default co-processor simulator", "", true},
        {"a real co-processor", "com2 = tty:/dev/ttyUSB1", false},
        {"a pseudo-terminal", "com2 = pty", false},
        {"no port", "com2=none", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(unit());
        if (c.line != nullptr) setCom2(sample(), c.line);
        ASSERT_EQ(prepare(), 0);
        expectGates(load(), c.simulated);
        fs::remove_all(sample() / "host");
        fs::copy(fs::path(RZ_SOURCE_DIR) / "sample" / "host", sample() / "host", fs::copy_options::recursive);
    }
}

// The program has saved (Settings.bak, newer, holds the gates as well); the unit's COM2 then goes
// to a real co-processor: both files lose the gates and still check.
TEST_F(PrepareUnit, ARealDeviceTakesTheGatesOutOfBothFiles)
{
    ASSERT_EQ(prepare(), 0);
    load(975, 1);
    ASSERT_TRUE(fs::exists(flash("Settings.bak")));
    setCom2(unit(), "com2 = tty:/dev/ttyUSB1");
    ASSERT_EQ(prepare(), 0);
    for (const char* name : {"Settings.bak", "Settings.dat"}) {
        const std::string text = read(flash(name));
        for (const char* line : {"\n6=", "\n163=", "\n975=", "\n976="})
            EXPECT_EQ(text.find(line), std::string::npos) << name << ": " << line;
    }
    expectGates(load(), false);  // the newer file
    fs::remove(flash("Settings.bak"));
    expectGates(load(), false);  // the older one

    // Back on the simulator, the gates come back.
    setCom2(unit(), "com2 = sim:coprocessor-devices");
    ASSERT_EQ(prepare(), 0);
    expectGates(load(), true);
}

// A unit root made before the script kept its note carries the gates of the sample of then: a
// real device takes them out as well.
TEST_F(PrepareUnit, AnOlderUnitRootLosesTheGatesOnARealDevice)
{
    fs::create_directories(unit() / "fs" / "FlashFX Disk");
    fs::copy(sample() / "host", unit() / "host", fs::copy_options::recursive);
    std::ofstream(flash("Settings.dat"), std::ios::binary)
        << "UPDATE=1\n2=1\n161=6\n4=0\n162=0\n6=43\n163=43\n8=3\n164=0\n975=1\n976=1\n"
           "CHECKTYPE=SETTINGS\nCHECKSIZE=82\nCHECKSUM=5250\n";
    expectGates(load(), true);
    setCom2(unit(), "com2 = tty:/dev/ttyUSB1");
    ASSERT_EQ(prepare(), 0);
    expectGates(load(), false);
}

// The sample's flight recording reaches a kept unit root that lacks it; one the unit already holds
// is left as it is.
TEST_F(PrepareUnit, AKeptUnitRootGetsTheSampleRecording)
{
    const char* const name = "DEMO-20240614-120020.LOG";
    const fs::path sampleRecording = sample() / "fs" / "FlashFX Disk" / name;
    ASSERT_TRUE(fs::exists(sampleRecording));
    fs::create_directories(unit() / "fs" / "FlashFX Disk");
    fs::copy(sample() / "host", unit() / "host", fs::copy_options::recursive);
    ASSERT_EQ(prepare(), 0);
    EXPECT_EQ(read(flash(name)), read(sampleRecording));
    std::ofstream(flash(name), std::ios::binary | std::ios::trunc) << "the unit's own";
    ASSERT_EQ(prepare(), 0);
    EXPECT_EQ(read(flash(name)), "the unit's own");
}

// What the unit's own set-up pages change stays: a direction set on the simulator, and one set
// for real servos.
TEST_F(PrepareUnit, DirectionsSetInTheUnitStay)
{
    struct Case {
        const char* what;
        const char* line;
    };
    for (const Case& c : {Case{"simulated", "com2 = sim:coprocessor-devices"}, Case{"real", "com2 = tty:/dev/ttyUSB1"}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(unit());
        setCom2(sample(), c.line);
        ASSERT_EQ(prepare(), 0);
        load(975, 2);
        ASSERT_EQ(prepare(), 0);
        const Loaded s = load();
        EXPECT_TRUE(s.loaded);
        EXPECT_EQ(s[975], 2);
    }
}

// A settings file whose trailer does not check is not the script's to mend: it stays byte for byte.
TEST_F(PrepareUnit, AFileThatDoesNotCheckIsLeftAsItIs)
{
    ASSERT_EQ(prepare(), 0);
    std::string text = read(flash("Settings.dat"));
    const auto at = text.find("975=1");
    ASSERT_NE(at, std::string::npos);
    text[at + 4] = '2';  // the trailer no longer matches
    std::ofstream(flash("Settings.dat"), std::ios::binary | std::ios::trunc) << text;
    setCom2(unit(), "com2 = tty:/dev/ttyUSB1");
    ASSERT_EQ(prepare(), 0);
    EXPECT_EQ(read(flash("Settings.dat")), text);
    EXPECT_FALSE(load().loaded) << "the store refuses it as well";
}

// The traffic sample: AHRS on serial port 1; behind the co-processor the ADS-B receiver on port 3
// (code 41), the GPS on port 4 and the GTX 330 on port 5 (code 36); the satellite weather
// receiver on port 2 (COM3, code 23 in and out); the WX-500 on port 6 (code 40 in and out); no
// servo link and no servo directions, so nothing for prepare-unit to write.
TEST_F(PrepareUnit, TrafficSampleBindsTheReceiverTheGpsAndTheTransponder)
{
    fs::remove_all(sample());
    fs::copy(fs::path(RZ_SOURCE_DIR) / "sample-traffic-wx", sample(), fs::copy_options::recursive);
    ASSERT_EQ(prepare(), 0);
    const Loaded s = load();
    EXPECT_TRUE(s.loaded);
    struct KeyCase {
        SettingKey key;
        int value;
        const char* what;
    };
    for (const KeyCase& c : {KeyCase{2, 1, "port 1 in: AHRS-1"}, KeyCase{161, 6, "port 1 out: AHRS-1"},
                             KeyCase{4, 23, "port 2 in: weather"}, KeyCase{162, 23, "port 2 out: weather"}, KeyCase{6, 41, "port 3 in: ADS-B"},
                             KeyCase{163, 0, "port 3 out: off"}, KeyCase{8, 3, "port 4 in: GPS1"},
                             KeyCase{10, 36, "port 5 in: GTX330"}, KeyCase{12, 40, "port 6 in: WX-500"}, KeyCase{166, 40, "port 6 out: WX-500"},
                             KeyCase{975, kAbsent, "roll servo direction"}, KeyCase{976, kAbsent, "pitch servo direction"}})
        EXPECT_EQ(s[c.key], c.value) << c.what;
    EXPECT_FALSE(fs::exists(sample() / "sim-settings.ini"));
    // The map's Terrain setting on and the terrain background saved, so that its map shows the overlay.
    EXPECT_NE(read(unit() / "fs" / "FlashFX Disk" / "Settings.dat").find("\n546=1\n"), std::string::npos);
    EXPECT_NE(read(unit() / "fs" / "FlashFX Disk" / "State.dat").find("\n33=2\n"), std::string::npos);
    EXPECT_NE(read(unit() / "host" / "host.ini").find("com2 = sim:traffic-coprocessor-devices"), std::string::npos);
    EXPECT_NE(read(unit() / "host" / "host.ini").find("com3 = sim:satwx"), std::string::npos);
    sim::registerSimulatedDevices();
    EXPECT_TRUE(host::simulatedDeviceRegistered("traffic-coprocessor-devices"));
    EXPECT_TRUE(host::simulatedDeviceRegistered("satwx"));
}

}  // namespace
