// The Checklists page on a temporary unit root: loading, keys, import and export through the USB
// drive "\Hard Disk" with the transfer threads on the manual clock, and the page's texts.
#include "engine/checklists.h"

#include "app/menus/menu_tables.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "base/persist/damaged_files.h"
#include "base/test_hooks.h"
#include "engine/engine_menu_actions.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "support/unit_root_fixture.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Both texts are written in the writer's form, CR LF with a blank line after each list, so
// installedText() and the file reads can be compared with them byte for byte.
const std::string kOld = "list Old\r\nitem Old item\r\n\r\n";
const std::string kUsb = "list Start\r\nitem Fuel %22%\r\nitem Oil %24%\r\n\r\nlist Shutdown\r\nitem Mags OFF\r\n\r\n";

// Each test starts with no lists, a fresh menu engine with its tables, and the PFD as the current
// page. gChecklists is global, so both SetUp and TearDown free it, and freeing also ends any
// transfer thread that is still running.
class Checklists : public UnitRootFixture {
protected:
    // The transfer threads' waits run on this clock, so a thread waiting for the drive looks again
    // only when a test calls advance().
    host::ManualClock clock{100000};

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        freeChecklists();
        resetMenuEngine();
        registerMenuTables();
        setCurrentPage(PageId::Pfd);
    }
    void TearDown() override
    {
        // These settings are global, so they are undone here: a test that blocked thread starts or
        // capped the USB writes must not carry that into the next test.
        setThreadStartFilter(nullptr);
        freeChecklists();
        resetMenuEngine();
        setCurrentPage(PageId::Boot);
        host::setWriteBudget(host::Volume::usb, std::nullopt);
        UnitRootFixture::TearDown();
    }

    // The "\Hard Disk" drive is the folder root/fs/Hard Disk; with no name the path is the folder
    // itself.
    fs::path usb(const std::string& name = {}) const { return root / "fs" / "Hard Disk" / name; }
    // The file appears on the drive whole, and a drive that appears holds it already: a transfer
    // waiting for the drive must never see the folder before the file, nor half a file.
    void putUsb(const std::string& name, const std::string& bytes) const
    {
        const fs::path staging = root / "usb-staging";
        fs::create_directories(staging);
        std::ofstream(staging / name, std::ios::binary) << bytes;
        const fs::path drive = root / "fs" / "Hard Disk";
        // Once the drive exists, only the file is moved in, so it appears in one rename.
        if (fs::exists(drive)) {
            fs::rename(staging / name, usb(name));
            // The staging folder is removed so that the next call starts it empty.
            fs::remove(staging);
        } else {
            // Only the parent is created: the drive folder itself must not exist yet, because the
            // whole staging folder is renamed to become it, file and all, in one step.
            fs::create_directories(drive.parent_path());
            fs::rename(staging, drive);
        }
    }
    std::string getUsb(const std::string& name) const
    {
        std::ifstream in(usb(name), std::ios::binary);
        // A missing file gives an empty string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Waits (up to 30 s of real time) for a transfer thread's work to show.
    static bool eventually(const std::function<bool()>& done)
    {
        // A generous bound: on a busy machine the transfer thread may wait seconds for its turn.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    static bool transferEnded()
    {
        return eventually([] { return !checklistTransferRunning(); });
    }
    // Loads the given flash file and leaves the page on its list selection, which is mode 1.
    void loadWith(const std::string& flashText)
    {
        put("CHECKLIST.TXT", flashText);
        loadChecklists();
        openChecklistPage();
        showChecklistSelection();
    }
    static std::string installedText()
    {
        // The lock is held while the lists are written, since a transfer thread may be replacing
        // them.
        std::lock_guard lock(gChecklists.mutex);
        return writeChecklistText(gChecklists.head);
    }
};

TEST_F(Checklists, LoadPrefersTheFlashFileThenTheCard)
{
    fs::create_directories(root / "fs" / "Storage Card");
    // The card's file is written in lower case and the flash file is absent, so the load must fall
    // back to the card.
    std::ofstream(root / "fs" / "Storage Card" / "checklist.txt", std::ios::binary) << kUsb;
    loadChecklists();
    EXPECT_EQ(gChecklists.count, 2);  // the card's, found whatever the letter case
    freeChecklists();
    // With both files present, the flash file wins: one list, named "Old".
    put("CHECKLIST.TXT", kOld);
    loadChecklists();
    EXPECT_EQ(gChecklists.count, 1);
    ASSERT_NE(gChecklists.current, nullptr);
    EXPECT_EQ(gChecklists.current->name, "Old");
}

TEST_F(Checklists, ADamagedFileAtStartUpIsSaidOnce)
{
    clearDamagedFileNotices();
    put("CHECKLIST.TXT", kOld);
    loadChecklists();
    EXPECT_TRUE(damagedFileNotices().empty()) << "a good file says nothing";
    for (int load = 0; load < 2; ++load) {
        freeChecklists();
        // 18 bytes: "list A\r\nitem " is 13, then three control bytes and CR LF. Loading twice
        // checks that the notice is given once, not on every load.
        put("CHECKLIST.TXT", std::string("list A\r\nitem \0\x01\x02\r\n", 18));
        loadChecklists();
    }
    EXPECT_EQ(damagedFileNotices(), std::vector<std::wstring>{L"CHECKLIST.TXT damaged"});
    clearDamagedFileNotices();
}

// CHECKLIST.TXT as a pilot's editor saves it: LF line ends and none after the last item. Every
// list and the last item are read whole, and no start says the file is damaged.
TEST_F(Checklists, AFileWithoutALineEndAfterItsLastItemIsReadWholeAndNotCalledDamaged)
{
    // The notices are kept across tests, so they are cleared before and after.
    clearDamagedFileNotices();
    put("CHECKLIST.TXT", "list Start\nitem Fuel ON\n\nlist Shutdown\nitem Mixture CUTOFF\nitem Mags OFF");
    loadChecklists();
    EXPECT_TRUE(damagedFileNotices().empty());
    // The last item, which has no line end, comes back whole, and the file is stored in the
    // writer's form.
    EXPECT_EQ(installedText(),
              "list Start\r\nitem Fuel ON\r\n\r\nlist Shutdown\r\nitem Mixture CUTOFF\r\nitem Mags OFF\r\n\r\n");
    clearDamagedFileNotices();
}

TEST_F(Checklists, ADamagedFileOnTheDriveIsNotOfferedAndTheListPageSaysSo)
{
    loadWith(kOld);
    // 64 NUL bytes are text that parses to nothing; status 8 is the page's "CHECKLIST.TXT
    // damaged".
    putUsb("CHECKLIST.TXT", std::string(64, '\0'));
    importChecklists();
    ASSERT_TRUE(eventually([] { return gChecklists.usbStatus.load() == 8; }));
    ASSERT_TRUE(transferEnded());
    EXPECT_FALSE(isChecklistTransferMenu());
    // The page goes back to the list selection, nothing is kept for an import, and the installed
    // lists stay as they were.
    EXPECT_EQ(gChecklists.mode.load(), 1);
    EXPECT_EQ(gChecklists.importHead, nullptr);
    EXPECT_EQ(installedText(), kOld);
}

TEST_F(Checklists, KeysMoveTheCursorAndLoadAList)
{
    // The third list has nine items, one more than the page shows at once.
    loadWith(kUsb + "list Third\r\nitem 1\r\nitem 2\r\nitem 3\r\nitem 4\r\nitem 5\r\nitem 6\r\nitem 7\r\nitem 8\r\nitem 9\r\n");
    EXPECT_EQ(currentPage(), PageId::Checklists);
    EXPECT_EQ(gChecklists.mode.load(), 1);
    onChecklistCursor(2);
    onChecklistCursor(2);
    onChecklistCursor(2);  // three lists: stops on the last
    EXPECT_EQ(gChecklists.cursor.load(), 2);
    // Loading a list switches to mode 0, shows its items, and puts the cursor back on the first.
    loadSelectedChecklist();
    EXPECT_EQ(gChecklists.mode.load(), 0);
    EXPECT_EQ(gChecklists.current->name, "Third");
    EXPECT_EQ(gChecklists.cursor.load(), 0);
    // Twelve presses, but the cursor stops on index 8, the last of the nine items.
    for (int i = 0; i < 12; ++i) checklistDown();
    EXPECT_EQ(gChecklists.cursor.load(), 8);    // nine items
    EXPECT_EQ(gChecklists.firstRow.load(), 1);  // the cursor passed the eighth visible row
    for (int i = 0; i < 8; ++i) checklistUp();
    EXPECT_EQ(gChecklists.cursor.load(), 0);
    EXPECT_EQ(gChecklists.firstRow.load(), 0);
    // At the first item, up stays at 0.
    checklistUp();
    EXPECT_EQ(gChecklists.cursor.load(), 0);
    // Exit from the selection goes back to mode 0; from mode 0 it leaves the page.
    checklistSelectList();
    EXPECT_EQ(gChecklists.mode.load(), 1);
    exitChecklists();
    EXPECT_EQ(gChecklists.mode.load(), 0);
    EXPECT_EQ(currentPage(), PageId::Checklists);
    EXPECT_EQ(gChecklists.current->name, "Third");
}

TEST_F(Checklists, ImportAsksOnlyAfterAGoodReadAndSurvivesARestart)
{
    // The card holds a file too, but an import reads only the drive.
    fs::create_directories(root / "fs" / "Storage Card");
    std::ofstream(root / "fs" / "Storage Card" / "CHECKLIST.TXT", std::ios::binary) << kOld;
    loadWith(kOld);
    importChecklists();
    // Status 1 is the wait for the drive, shown with the transfer menu.
    EXPECT_EQ(gChecklists.usbStatus.load(), 1);
    EXPECT_TRUE(isChecklistTransferMenu());
    clock.advance(3000);  // no drive yet: the thread keeps waiting
    EXPECT_TRUE(checklistTransferRunning());
    EXPECT_EQ(gChecklists.mode.load(), 1);

    // The file on the drive is written in lower case.
    putUsb("checklist.txt", kUsb);
    ASSERT_TRUE(eventually([&] {
        // The clock moves on in each round of the poll, because the waiting thread only looks for
        // the drive when it does.
        clock.advance(1000);
        return gChecklists.mode.load() == 2;
    }));
    ASSERT_TRUE(transferEnded());
    EXPECT_TRUE(isChecklistImportPrompt());
    EXPECT_EQ(gChecklists.usbStatus.load(), 0);
    // The drive's two lists are held apart until YES, while the flash still has one.
    EXPECT_EQ(gChecklists.importCount, 2);
    EXPECT_EQ(gChecklists.count, 1);  // nothing installed before YES

    confirmChecklistImport();
    EXPECT_EQ(gChecklists.mode.load(), 1);
    EXPECT_EQ(gChecklists.count, 2);
    EXPECT_EQ(gChecklists.importHead, nullptr);
    EXPECT_EQ(get("CHECKLIST.TXT"), kUsb);
    // After YES the flash file is the drive's text, and no CHECKLIST.NEW is left on the flash.
    EXPECT_FALSE(fs::exists(flash("CHECKLIST.NEW")));
    EXPECT_EQ(gChecklists.usbStatus.load(), 0);

    // The restart reads the new flash file, and the card's file is left untouched.
    freeChecklists();
    loadChecklists();
    EXPECT_EQ(installedText(), kUsb);
    std::ifstream card(root / "fs" / "Storage Card" / "CHECKLIST.TXT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(card), std::istreambuf_iterator<char>()), kOld);
}

TEST_F(Checklists, NoDiscardsTheImport)
{
    loadWith(kOld);
    putUsb("CHECKLIST.TXT", kUsb);
    importChecklists();
    ASSERT_TRUE(eventually([] { return gChecklists.mode.load() == 2; }));
    ASSERT_TRUE(transferEnded());
    rejectChecklistImport();
    EXPECT_EQ(gChecklists.mode.load(), 1);
    EXPECT_EQ(gChecklists.importHead, nullptr);
    EXPECT_EQ(installedText(), kOld);
    EXPECT_EQ(get("CHECKLIST.TXT"), kOld);
}

TEST_F(Checklists, AFailedImportWriteKeepsTheOldFileAndShowsStatus7)
{
    // Two ways for the flash write to fail: the file is set read-only, or the flash accepts only
    // 10 bytes.
    const std::function<void(Checklists&)> failures[] = {
        [](Checklists& t) { ASSERT_TRUE(host::setReadOnly(L"\\FlashFX Disk\\CHECKLIST.TXT", true)); (void)t; },
        [](Checklists&) { host::setWriteBudget(host::Volume::flash, 10); },
    };
    for (const auto& fail : failures) {
        freeChecklists();
        loadWith(kOld);
        putUsb("CHECKLIST.TXT", kUsb);
        importChecklists();
        ASSERT_TRUE(eventually([] { return gChecklists.mode.load() == 2; }));
        ASSERT_TRUE(transferEnded());
        fail(*this);
        confirmChecklistImport();
        EXPECT_EQ(gChecklists.usbStatus.load(), 7);
        EXPECT_EQ(gChecklists.mode.load(), 1);
        EXPECT_EQ(installedText(), kUsb);  // shown until the next start
        // The flash file still holds the old text, and no CHECKLIST.NEW is left behind.
        EXPECT_EQ(get("CHECKLIST.TXT"), kOld);
        EXPECT_FALSE(fs::exists(flash("CHECKLIST.NEW")));
        // Both failures are undone before the next round, whose load and import must run on a
        // writable flash.
        host::setWriteBudget(host::Volume::flash, std::nullopt);
        host::setReadOnly(L"\\FlashFX Disk\\CHECKLIST.TXT", false);
    }
}

TEST_F(Checklists, CancelEndsTheWaitAndReadsNothing)
{
    loadWith(kOld);
    // No drive exists, so the thread waits.
    importChecklists();
    clock.advance(1000);
    cancelChecklistTransfer();
    EXPECT_EQ(gChecklists.usbStatus.load(), 0);
    EXPECT_FALSE(isChecklistTransferMenu());
    // The wake-up ends the wait at once, without the clock moving on.
    ASSERT_TRUE(transferEnded());
    // A drive that appears after the cancel is never read, even as the clock moves on.
    putUsb("CHECKLIST.TXT", kUsb);
    clock.advance(2000);
    EXPECT_EQ(gChecklists.importHead, nullptr);
    EXPECT_EQ(gChecklists.mode.load(), 1);
    EXPECT_EQ(gChecklists.usbStatus.load(), 0);
}

TEST_F(Checklists, LeavingThePageEndsTheWait)
{
    loadWith(kOld);
    exportChecklists();
    // Status 5 is the export's wait for the drive.
    EXPECT_EQ(gChecklists.usbStatus.load(), 5);
    // Leaving for the PFD ends the wait; the poll moves the clock on so that the thread sees it.
    setCurrentPage(PageId::Pfd);
    ASSERT_TRUE(eventually([&] {
        clock.advance(1000);
        return !checklistTransferRunning();
    }));
    EXPECT_EQ(gChecklists.usbStatus.load(), 0);
    EXPECT_FALSE(fs::exists(usb("CHECKLIST.TXT")));
}

TEST_F(Checklists, MissingFileAndThreadFailure)
{
    loadWith(kOld);
    // The drive exists but holds no file, so the import ends with status 3.
    fs::create_directories(usb());
    importChecklists();
    ASSERT_TRUE(eventually([] { return gChecklists.usbStatus.load() == 3; }));
    ASSERT_TRUE(transferEnded());
    EXPECT_FALSE(isChecklistTransferMenu());
    EXPECT_EQ(gChecklists.mode.load(), 1);

    // This filter refuses both transfer threads. The start fails at once with status 4, and
    // neither the transfer menu nor the export prompt stays open.
    setThreadStartFilter([](std::string_view name) { return name != "ChecklistImport" && name != "ChecklistExport"; });
    importChecklists();
    EXPECT_EQ(gChecklists.usbStatus.load(), 4);
    EXPECT_FALSE(isChecklistTransferMenu());
    showChecklistExportPrompt();
    exportChecklists();
    EXPECT_EQ(gChecklists.usbStatus.load(), 4);
    EXPECT_FALSE(isChecklistExportPrompt());
}

TEST_F(Checklists, TwoExportsKeepOnlyTheLatestBackup)
{
    loadWith(kUsb);
    putUsb("CHECKLIST.TXT", kOld);
    // The first export moves the drive's old CHECKLIST.TXT to the backup, replacing "older". The
    // second backs up the first export's text, so the backup then equals kUsb.
    putUsb("CHECKLIST.BAK", "older");
    for (int round = 0; round < 2; ++round) {
        showChecklistExportPrompt();
        exportChecklists();
        ASSERT_TRUE(eventually([] { return gChecklists.usbStatus.load() == 0; }));
        ASSERT_TRUE(transferEnded());
        EXPECT_FALSE(isChecklistTransferMenu());
        EXPECT_EQ(getUsb("CHECKLIST.TXT"), kUsb);
        EXPECT_EQ(getUsb("CHECKLIST.BAK"), round == 0 ? kOld : kUsb);
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(usb())) files += entry.is_regular_file() ? 1 : 0;
    // Only the text and its backup are on the drive, so no other file is left behind.
    EXPECT_EQ(files, 2);
}

TEST_F(Checklists, AFailedExportShowsStatus7)
{
    loadWith(kUsb);
    fs::create_directories(usb());
    // Five bytes cannot hold kUsb, so the export write fails and shows status 7.
    host::setWriteBudget(host::Volume::usb, 5);
    exportChecklists();
    ASSERT_TRUE(eventually([] { return gChecklists.usbStatus.load() == 7; }));
    ASSERT_TRUE(transferEnded());
    EXPECT_EQ(gChecklists.mode.load(), 1);
}

// Draws the page into a 400 by 240 picture with a recorder attached, so tests read back the texts
// of one frame.
class ChecklistPage : public Checklists {
protected:
    std::unique_ptr<host::DrawContext> dc;
    std::shared_ptr<host::DrawRecorder> recorder = std::make_shared<host::DrawRecorder>();

    void SetUp() override
    {
        Checklists::SetUp();
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        dc->attachRecorder(recorder);
    }
    std::vector<std::wstring> texts()
    {
        // The recorder is cleared first, so only this frame's calls are read; calls with no text
        // are skipped.
        recorder->clear();
        drawChecklistPage(*dc, 0, 0, 400, 240);
        std::vector<std::wstring> out;
        for (const host::DrawCall& call : recorder->calls())
            if (!call.text.empty()) out.push_back(call.text);
        return out;
    }
    bool shows(const std::wstring& text)
    {
        for (const std::wstring& t : texts())
            if (t == text) return true;
        return false;
    }
};

TEST_F(ChecklistPage, TextsByModeAndStatus)
{
    // With no lists loaded, mode 0 shows the empty text and the selection shows that none exist.
    openChecklistPage();
    EXPECT_TRUE(shows(L"CHECKLIST"));
    EXPECT_TRUE(shows(L"Checklist is empty."));
    showChecklistSelection();
    EXPECT_TRUE(shows(L"SELECT CHECKLIST"));
    EXPECT_TRUE(shows(L"No checklists have been created."));

    const std::pair<int, const wchar_t*> statuses[] = {
        {1, L"Waiting for USB flash drive..."}, {2, L"Reading checklists from USB..."},
        {3, L"CHECKLIST.TXT not found on USB."}, {4, L"Internal error. (Thread failed)"},
        {5, L"Waiting for USB flash drive..."}, {6, L"Writing checklists to USB..."},
        {7, L"Unable to write to CHECKLIST.TXT."}, {8, L"CHECKLIST.TXT damaged"},
    };
    // Each USB status is stored straight into the global and must bring its own line onto the
    // page; statuses 1 and 5 share a text.
    for (const auto& [status, text] : statuses) {
        gChecklists.usbStatus.store(status);
        EXPECT_TRUE(shows(text)) << status;
    }
    showChecklistExportPrompt();
    EXPECT_TRUE(shows(L"Overwrite USB with checklists?"));
    // The status is global and TearDown does not reset it, so it is put back to 0 here.
    gChecklists.usbStatus.store(0);
}

TEST_F(ChecklistPage, ItemsShowNumbersAndLiveValues)
{
    // The first list has an empty name and an item with "%%".
    loadWith("list \r\nitem Mixture %%\r\nlist Named\r\nitem x\r\n");
    // The unnamed list is shown as "(UNTITLED)".
    EXPECT_TRUE(shows(L"1. (UNTITLED)"));
    EXPECT_TRUE(shows(L"2. Named"));
    loadSelectedChecklist();
    // The unnamed list's title is the bare "CHECKLIST"; the item's number and text are drawn
    // apart, and "%%" is shown as one "%".
    EXPECT_TRUE(shows(L"CHECKLIST"));
    EXPECT_TRUE(shows(L"1."));
    EXPECT_TRUE(shows(L"Mixture %"));
    onChecklistCursor(1);
    checklistSelectList();
    // The 2 key moves the selection cursor down one list, as in the key test, so this load picks
    // "Named" and the title shows its name.
    onChecklistCursor(2);
    loadSelectedChecklist();
    EXPECT_TRUE(shows(L"CHECKLIST - Named"));
}

}  // namespace
