// test-label: threads
#include "settings/settings_store.h"

#include "base/demo_mode.h"
#include "base/persist/damaged_files.h"
#include "base/storage_volumes.h"
#include "host/time.h"
#include "settings/choice_item.h"
#include "settings/float_item.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/read_only_item.h"
#include "settings/settings_file_support.h"
#include "settings/setup_menu_state.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const wchar_t* const kDat = L"\\FlashFX Disk\\Settings.dat";
const wchar_t* const kBak = L"\\FlashFX Disk\\Settings.bak";

class Line : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;
    void drawValue(host::DrawContext&, const host::Rect&) override {}
};

int alwaysHidden() { return 1; }

// A small store: key 12 integer (default 5), key 20 choice of 10/20/30, key 31 float, a status
// line (key 0), a hidden integer key 40 and a second item with key 12 on another list.
class StoreTest : public UnitRootFixture {
protected:
    host::ManualClock clock{500000};
    std::atomic<int> a{0}, choice{0}, hidden{0}, twin{0};
    std::atomic<float> f{0};
    ItemList first{true};
    ItemList second{true};
    IntegerItem* aItem = nullptr;
    ChoiceItem* choiceItem = nullptr;
    FloatItem* fItem = nullptr;
    IntegerItem* hiddenItem = nullptr;
    IntegerItem* twinItem = nullptr;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clearDamagedFileNotices();  // a kept copy of an earlier test is not this test's
        gDemoMode = 0;
        gSettingsModified = 0;
        gStorageCardPresent = 0;
        aItem = new IntegerItem(12, L"A", 0, 100, 5, &a);
        const int values[] = {10, 20, 30};
        choiceItem = new ChoiceItem(20, L"Choice", new OptionList(3, values, nullptr), 0, &choice);
        fItem = new FloatItem(31, L"F", 0.0f, 10.0f, 1.5f, &f);
        hiddenItem = new IntegerItem(40, L"Hidden", 0, 100, 7, &hidden);
        hiddenItem->setHidePredicate(alwaysHidden);
        first.add(aItem);
        first.add(choiceItem);
        first.add(new Line(L"Status"));
        first.add(fItem);
        first.add(hiddenItem);
        twinItem = new IntegerItem(12, L"A again", 0, 1000, 0, &twin);
        second.add(twinItem);
    }

    std::unique_ptr<SettingsStore> makeStore(bool withSecond = false)
    {
        auto store = std::make_unique<SettingsStore>(kDat, kBak);
        store->addItemList(&first);
        store->addItemList(nullptr);
        if (withSecond)
            store->addItemList(&second);
        return store;
    }

    void putCard(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(root / "fs" / "Storage Card");
        std::ofstream(root / "fs" / "Storage Card" / name, std::ios::binary) << bytes;
    }
};

TEST_F(StoreTest, WritesExactBytes)
{
    auto store = makeStore();
    store->markDirty();
    EXPECT_EQ(gSettingsModified.load(), 1);
    store->save(false);
    // Equal counters: the first write goes to the second file of the pair.
    EXPECT_EQ(get("Settings.bak"),
              "UPDATE=1\n12=5\n20=10\n31=1.500000\n40=7\nCHECKTYPE=SETTINGS\nCHECKSIZE=56\nCHECKSUM=4056\n");
    EXPECT_FALSE(std::filesystem::exists(flash("Settings.dat")));
    EXPECT_FALSE(store->isDirty());
    EXPECT_EQ(gSettingsModified.load(), 0);
    EXPECT_EQ(store->lastSaveFailed(), 0);
}

TEST_F(StoreTest, SaveWithoutChangeWritesNothing)
{
    auto store = makeStore();
    gSettingsModified = 1;
    store->save(false);
    EXPECT_EQ(gSettingsModified.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(flash("Settings.bak")));
}

TEST_F(StoreTest, RoundTripAndTwinKeys)
{
    {
        auto store = makeStore(true);
        aItem->setValue(42);
        choiceItem->setValue(30);
        fItem->setValue(2.5f);
        twinItem->setValue(700);
        store->markDirty();
        store->save(false);
        const std::string text = get("Settings.bak");
        EXPECT_EQ(text.find("UPDATE=1\n12=42\n20=30\n"), 0u);
        EXPECT_NE(text.find("\n40=7\n12=700\nCHECKTYPE"), std::string::npos) << "each of the two items writes";
    }
    aItem->setValue(0);
    choiceItem->setValue(10);
    fItem->setValue(0.0f);
    auto store = makeStore(true);
    EXPECT_TRUE(store->load());
    // Both lines of key 12 go to both items, in file order: the later line decides.
    EXPECT_EQ(aItem->value(), 100) << "700 held in 0..100";
    EXPECT_EQ(twinItem->value(), 700);
    EXPECT_EQ(choice.load(), 30);
    EXPECT_FLOAT_EQ(f.load(), 2.5f);
    EXPECT_EQ(store->findItem(12), aItem);
    EXPECT_EQ(store->findItem(40), hiddenItem) << "hidden items are found";
    EXPECT_EQ(store->findItem(0), nullptr) << "key 0 is never a setting";
    EXPECT_EQ(store->findItem(999), nullptr);
    EXPECT_EQ(store->updateCounter(1), 1u);
}

struct FileCase {
    const char* name;
    std::string file;
    bool loads;
    int a;  // the value of key 12 afterwards (default 5)
};
// A case prints as its name (failure messages, --gtest_list_tests), not as its bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class FileCheck : public StoreTest, public ::testing::WithParamInterface<FileCase> {};

std::string summed(const std::string& text)
{
    std::uint32_t sum = 0;
    for (unsigned char c : text)
        sum += c;
    return std::to_string(sum);
}

TEST_P(FileCheck, VerifiesAndApplies)
{
    put("Settings.dat", GetParam().file);
    auto store = makeStore();
    EXPECT_EQ(store->load(), GetParam().loads);
    EXPECT_EQ(aItem->value(), GetParam().a);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileCheck,
    ::testing::Values(
        FileCase{"Good", settingsFile(3, "12=9\n"), true, 9},
        FileCase{"NoCheckTypeLoads", settingsFile(3, "12=9\n", ""), true, 9},
        FileCase{"StateTypeRejected", settingsFile(3, "12=9\n", "STATE"), false, 5},
        // One byte changed after the sum was taken.
        FileCase{"BadSumRejected", [] { std::string t = settingsFile(3, "12=9\n"); t[5] = '4'; return t; }(), false, 5},
        FileCase{"SumBeforeSizeRejected",
                 [] {
                     std::string t = "UPDATE=1\n12=9\nCHECKTYPE=SETTINGS\n";
                     const std::string sum = summed(t);
                     t.append("CHECKSUM=").append(sum).append("\n");
                     const std::string size = std::to_string(t.size());
                     return t.append("CHECKSIZE=").append(size).append("\n");
                 }(),
                 false, 5},
        FileCase{"NoTrailerRejected", "UPDATE=1\n12=9\n", false, 5},
        FileCase{"EmptyRejected", "", false, 5},
        FileCase{"CrLfValue", settingsFile(3, "12=3\r\n"), true, 3},
        FileCase{"KeyZeroAndNoDigitsSkipped", settingsFile(3, "0=7\nabc=8\n12\n=6\n"), true, 5},
        FileCase{"LinesAfterFirstCheckLineIgnored", settingsFile(3, "CHECKTYPE=SETTINGS\n12=9\n"), true, 5},
        FileCase{"LongLineInPieces", settingsFile(3, std::string(300, 'x') + "\n12=11\n"), true, 11},
        // The check meets the file's end in its last line: the file is read again all the same.
        FileCase{"LastLineWithoutLineEnd", [] { std::string t = settingsFile(3, "12=9\n"); t.pop_back(); return t; }(),
                 true, 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, CorruptNewestFallsBackToOlderThenCard)
{
    // The newest file (UPDATE 8) is damaged: the older one (7) loads.
    std::string newest = settingsFile(8, "12=80\n");
    newest[newest.size() - 3] ^= 1;
    put("Settings.bak", newest);
    put("Settings.dat", settingsFile(7, "12=70\n"));
    {
        auto store = makeStore();
        EXPECT_TRUE(store->load());
        EXPECT_EQ(aItem->value(), 70);
    }
    // Both damaged: the card pair, newest first, when the card was found at start.
    put("Settings.dat", "garbage");
    putCard("Settings.dat", settingsFile(1, "12=61\n"));
    putCard("Settings.bak", settingsFile(2, "12=62\n"));
    aItem->setValue(5);
    {
        auto store = makeStore();
        EXPECT_FALSE(store->load()) << "no card at start";
        EXPECT_EQ(aItem->value(), 5);
    }
    gStorageCardPresent = 1;
    auto store = makeStore();
    EXPECT_TRUE(store->load());
    EXPECT_EQ(aItem->value(), 62);
}

// Damaged files are kept aside and named once; a new unit's missing pair is no damage; one good
// file is no damage either. The pair then starts afresh and later saves leave the kept copies.
TEST_F(StoreTest, ADamagedPairIsKeptAsideAndTheFactorySettingsAreNamed)
{
    using Lines = std::vector<std::wstring>;
    clearDamagedFileNotices();
    std::string dat = settingsFile(4, "12=40\n");
    dat[dat.size() - 3] ^= 1;
    const std::string bak = settingsFile(3, "12=30\n").substr(0, 20);  // cut short
    put("Settings.dat", dat);
    put("Settings.bak", bak);
    {
        auto store = makeStore();
        EXPECT_FALSE(store->load());
        EXPECT_EQ(aItem->value(), 5) << "factory default";
        ASSERT_NE(store->damagedFileName(), nullptr);
        EXPECT_EQ(std::wstring(store->damagedFileName()), kDat);
        EXPECT_EQ(damagedFileNotices(), (Lines{L"Settings.dat damaged: kept as Settings.dat.bad",
                                              L"Settings.bak damaged: kept as Settings.bak.bad"}));
        EXPECT_EQ(get("Settings.dat.bad"), dat);
        EXPECT_EQ(get("Settings.bak.bad"), bak);
        EXPECT_FALSE(std::filesystem::exists(flash("Settings.dat")));

        // The next save writes a fresh pair, from UPDATE 1; the kept copies stay as they are.
        aItem->setValue(21);
        store->markDirty();
        store->save(false);
        EXPECT_EQ(get("Settings.bak").rfind("UPDATE=1\n12=21\n", 0), 0u);
        clock.advance(31000);
        aItem->setValue(22);
        store->markDirty();
        store->save(false);
        EXPECT_EQ(get("Settings.dat").rfind("UPDATE=2\n12=22\n", 0), 0u);
        EXPECT_EQ(get("Settings.dat.bad"), dat);
        EXPECT_EQ(get("Settings.bak.bad"), bak);
    }
    {
        // The fresh pair loads at the next start, with nothing to say.
        auto store = makeStore();
        EXPECT_TRUE(store->load());
        EXPECT_EQ(aItem->value(), 22);
        EXPECT_EQ(store->damagedFileName(), nullptr);
        EXPECT_EQ(damagedFileNotices().size(), 2u);
    }

    // One good file (UPDATE 1) and a damaged one (its counter reads 4): the damaged one may hold
    // the last save. Its first kept name still holds the copy of the first start, which the pilot
    // was not shown yet: it is kept beside it, under the next free name, and said; the saves of
    // the run leave both copies. Its counter, damaged, counts for nothing: the saves count on from
    // the good file's.
    put("Settings.dat", dat);
    {
        auto store = makeStore();
        EXPECT_TRUE(store->load());
        EXPECT_EQ(aItem->value(), 21);
        EXPECT_EQ(damagedFileNotices(), (Lines{L"Settings.dat damaged: kept as Settings.dat.bad",
                                              L"Settings.bak damaged: kept as Settings.bak.bad",
                                              L"Settings.dat damaged: kept as Settings.dat.bad2"}));
        clock.advance(31000);
        store->markDirty();
        store->save(false);
        EXPECT_EQ(get("Settings.dat").rfind("UPDATE=2\n12=21\n", 0), 0u);
        clock.advance(31000);
        store->markDirty();
        store->save(false);
        EXPECT_EQ(get("Settings.bak").rfind("UPDATE=3\n12=21\n", 0), 0u);
        EXPECT_EQ(get("Settings.dat.bad"), dat) << "the copy kept before, untouched";
        EXPECT_EQ(get("Settings.dat.bad2"), dat) << "the copy kept now";
        EXPECT_EQ(store->lastSaveFailed(), 0);
    }

    // Shown to the pilot; damaged once more: kept under the third name. A fourth damage finds
    // all three names taken: the file stays where it is, said, and no save of that run writes
    // over it.
    markDamagedFileNoticesTold(damagedFileNotices().size());
    EXPECT_TRUE(std::filesystem::exists(flash("Settings.dat.bad2.told")));
    for (const char* keptAs : {"Settings.dat.bad3", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(keptAs ? keptAs : "left in place");
        put("Settings.dat", dat);
        auto store = makeStore();
        EXPECT_TRUE(store->load());
        EXPECT_EQ(damagedFileNotices().back(), keptAs ? L"Settings.dat damaged: kept as Settings.dat.bad3"
                                                      : L"Settings.dat damaged: left in place, 3 copies kept");
        for (int i = 0; i < 2; ++i) {
            clock.advance(31000);
            store->markDirty();
            store->save(false);
            EXPECT_EQ(store->lastSaveFailed(), 0);
        }
        if (keptAs) {
            EXPECT_EQ(get(keptAs), dat);
        } else {
            EXPECT_EQ(get("Settings.dat"), dat) << "the damaged copy, never written over";
        }
        for (const char* kept : {"Settings.dat.bad", "Settings.dat.bad2", "Settings.dat.bad3"}) EXPECT_EQ(get(kept), dat) << kept;
        markDamagedFileNoticesTold(damagedFileNotices().size());
    }

    // No file at all: a new unit's factory settings, nothing said, nothing kept, nothing written.
    std::filesystem::remove(flash("Settings.dat"));
    std::filesystem::remove(flash("Settings.bak"));
    for (const char* kept : {"Settings.dat.bad", "Settings.bak.bad", "Settings.dat.bad.told", "Settings.bak.bad.told",
                             "Settings.dat.bad2", "Settings.dat.bad2.told", "Settings.dat.bad3", "Settings.dat.bad3.told"})
        std::filesystem::remove(flash(kept));
    clearDamagedFileNotices();
    {
        auto store = makeStore();
        EXPECT_FALSE(store->load());
        EXPECT_EQ(store->damagedFileName(), nullptr);
        EXPECT_TRUE(damagedFileNotices().empty());
        EXPECT_FALSE(std::filesystem::exists(flash("Settings.dat.bad")));
    }

    // Damaged with a good pair on the card: kept aside and named, but the settings are the card's.
    put("Settings.dat", dat);
    putCard("Settings.dat", settingsFile(1, "12=61\n"));
    gStorageCardPresent = 1;
    {
        auto store = makeStore();
        EXPECT_TRUE(store->load());
        EXPECT_EQ(aItem->value(), 61);
        EXPECT_EQ(store->damagedFileName(), nullptr);
        EXPECT_EQ(damagedFileNotices(), Lines{L"Settings.dat damaged: kept as Settings.dat.bad"});
    }
    clearDamagedFileNotices();
}

// Both files damaged with every kept name taken: both stay in place, the factory settings are in
// use and said, and no save writes over either. A load later in the run (SET MENU, CANCEL CHANGES,
// YES; the end of a demo) finds them as they were: the factory settings still said, no notice
// added, nothing written.
TEST_F(StoreTest, AReloadLeavesFilesKeptInPlaceUnsaidAgain)
{
    using Lines = std::vector<std::wstring>;
    clearDamagedFileNotices();
    std::string dat = settingsFile(4, "12=40\n");
    dat[dat.size() - 3] ^= 1;
    const std::string bak = settingsFile(3, "12=30\n").substr(0, 20);
    put("Settings.dat", dat);
    put("Settings.bak", bak);
    for (const char* file : {"Settings.dat", "Settings.bak"}) {
        for (const char* kept : {".bad", ".bad2", ".bad3"}) {
            put(std::string(file) + kept, "kept before");
            put(std::string(file) + kept + ".told", "");
        }
    }
    const Lines said{L"Settings.dat damaged: left in place, 3 copies kept",
                     L"Settings.bak damaged: left in place, 3 copies kept"};
    auto store = makeStore();
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        EXPECT_FALSE(store->load());
        EXPECT_EQ(aItem->value(), 5) << "factory default";
        ASSERT_NE(store->damagedFileName(), nullptr);
        EXPECT_EQ(damagedFileNotices(), said);
        clock.advance(31000);
        store->markDirty();
        store->save(false);
        EXPECT_EQ(store->lastSaveFailed(), 1);
        EXPECT_EQ(get("Settings.dat"), dat);
        EXPECT_EQ(get("Settings.bak"), bak);
    }
    clearDamagedFileNotices();
}

TEST_F(StoreTest, CutShortSaveKeepsOlderFileAndStaysDirty)
{
    auto store = makeStore();
    aItem->setValue(20);
    store->markDirty();
    store->save(false);  // Settings.bak, UPDATE 1
    const std::string good = get("Settings.bak");

    clock.advance(31000);  // the next save goes to the other file
    aItem->setValue(30);
    store->markDirty();
    host::setWriteBudget(host::Volume::flash, 12);
    store->save(false);
    EXPECT_TRUE(store->isDirty()) << "the next save writes it again";
    EXPECT_EQ(store->lastSaveFailed(), 1);
    EXPECT_EQ(gSettingsModified.load(), 0) << "not raised again: the frame would loop";
    EXPECT_EQ(get("Settings.bak"), good);
    {
        aItem->setValue(0);
        SettingsStore reader(kDat, kBak);
        reader.addItemList(&first);
        EXPECT_TRUE(reader.load());
        EXPECT_EQ(aItem->value(), 20) << "the cut-short file fails its check; the older one loads";
        aItem->setValue(30);
    }

    host::setWriteBudget(host::Volume::flash, std::nullopt);
    store->save(false);
    EXPECT_FALSE(store->isDirty());
    EXPECT_EQ(store->lastSaveFailed(), 0);
    aItem->setValue(0);
    SettingsStore reader(kDat, kBak);
    reader.addItemList(&first);
    EXPECT_TRUE(reader.load());
    EXPECT_EQ(aItem->value(), 30);
}

TEST_F(StoreTest, FailingVolumeDoesNotKeepTheFrameConfiguring)
{
    auto store = makeStore();
    host::setWriteBudget(host::Volume::flash, 0);
    aItem->setValue(44);
    store->markDirty();
    // What the frame does: while gSettingsModified is set it runs the configuration change,
    // which ends in a save on the saver thread.
    int configuringFrames = 0;
    for (int frame = 0; frame < 5; ++frame) {
        if (gSettingsModified.load() != 0) {
            ++configuringFrames;
            store->save(true);
            store->waitForSaves();
        }
    }
    EXPECT_EQ(configuringFrames, 1);
    EXPECT_TRUE(store->isDirty());
    EXPECT_EQ(store->lastSaveFailed(), 1);
    // The pilot's next change tries again, and succeeds once the volume is good.
    host::setWriteBudget(host::Volume::flash, std::nullopt);
    store->markDirty();
    store->save(true);
    store->waitForSaves();
    EXPECT_EQ(store->lastSaveFailed(), 0);
    EXPECT_FALSE(store->isDirty());
    EXPECT_NE(get("Settings.bak").find("12=44\n"), std::string::npos);
}

TEST_F(StoreTest, OverlappingSavesBothComplete)
{
    auto store = makeStore();
    aItem->setValue(1);
    store->markDirty();
    store->save(true);
    aItem->setValue(2);
    store->markDirty();
    store->save(true);
    store->waitForSaves();
    EXPECT_FALSE(store->isDirty());
    aItem->setValue(0);
    SettingsStore reader(kDat, kBak);
    reader.addItemList(&first);
    EXPECT_TRUE(reader.load());
    EXPECT_EQ(aItem->value(), 2) << "the newest file holds the newer value";
}

TEST_F(StoreTest, DemoPlaybackWritesNothing)
{
    auto store = makeStore();
    gDemoMode = 1;
    store->markDirty();
    store->save(true);
    store->waitForSaves();
    EXPECT_FALSE(store->isDirty());
    EXPECT_EQ(gSettingsModified.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(flash("Settings.bak")));
    gDemoMode = 0;
}

TEST_F(StoreTest, ApplyValueReachesHiddenItemsOnly)
{
    auto store = makeStore(true);
    store->applyValue(40, "66");
    EXPECT_EQ(hidden.load(), 66);
    store->applyValue(12, "77");
    EXPECT_EQ(a.load(), 77);
    EXPECT_EQ(twin.load(), 77);
    store->applyValue(555, "1");  // no item: nothing changes
    store->applyValue(0, "1");
    EXPECT_EQ(a.load(), 77);
}

}  // namespace
