/*
 * Tests the unit-path file layer, which maps backslash paths such as "\Hard Disk\x" onto folders
 * under unitRoot/fs. In that host tree each top-level folder stands for a volume. Every test gets
 * its own temporary root and sets it as unitRoot through setOptions. The test then makes calls and
 * checks both the result and the code left in lastError, because failures report their cause only
 * there and even some successful opens set it. Write budgets are global, so TearDown clears them
 * for every volume.
 */
#include "host/file.h"
#include "host/files.h"
#include "host/last_error.h"
#include "host/options.h"
#include "host/sync_record.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace host;

namespace {

// root is unique to each test; fsDir is root/fs, the folder that unit paths resolve against.
class Files : public ::testing::Test {
protected:
    fs::path root;
    fs::path fsDir;

    void SetUp() override
    {
        // The process id and the test name keep concurrent runs apart, and remove_all clears
        // anything an earlier crashed run left there.
        root = fs::temp_directory_path() /
               (std::string("rz-files-").append(std::to_string(::getpid())) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fsDir = root / "fs";
        // Only these two volume folders exist. With no "Storage Card" folder, the card volume
        // reads as absent and paths under it give pathNotFound.
        fs::create_directories(fsDir / "FlashFX Disk");
        fs::create_directories(fsDir / "Hard Disk");
        HostOptions o;
        o.unitRoot = root.string();
        setOptions(o);
    }
    void TearDown() override
    {
        // Resetting every budget keeps a full-disk limit set by one test from carrying into the
        // next.
        for (Volume v : {Volume::store, Volume::flash, Volume::card, Volume::usb}) setWriteBudget(v, std::nullopt);
        fs::remove_all(root);
    }

    // Writes raw bytes straight onto the host tree, bypassing the layer under test, so a test can
    // set up state it does not trust the API to create.
    void put(const fs::path& rel, const std::string& text) const
    {
        fs::create_directories((fsDir / rel).parent_path());
        std::ofstream(fsDir / rel, std::ios::binary) << text;
    }
    // Returns the raw bytes, or an empty string when the file is missing, because reading from a
    // stream that failed to open yields nothing. The Dispositions table relies on that.
    std::string get(const fs::path& rel) const
    {
        std::ifstream in(fsDir / rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::wstring> names(std::wstring_view pattern) const
    {
        std::vector<std::wstring> out;
        for (const auto& e : findFiles(pattern)) out.push_back(e.name);
        return out;
    }
};

TEST_F(Files, ResolvesIgnoringCaseAndKeepsTheCallersCaseForNewNames)
{
    put("FlashFX Disk/Settings.dat", "x");
    fs::create_directories(fsDir / "FlashFX Disk" / "Logs");
    put("FlashFX Disk/caf\xE9.txt", "latin-1 name");
    const std::string flash = (fsDir / "FlashFX Disk").string();
    // The expected host paths show the rules: existing entries take their stored case; missing
    // parts keep the caller's case; forward slashes and ".." are accepted; ".." cannot climb above
    // the unit root; and "\" maps to fsDir itself.
    const struct {
        std::wstring unit;
        std::string host;
    } cases[] = {
        {L"\\FLASHFX DISK\\settings.DAT", flash + "/Settings.dat"},
        {L"\\flashfx disk\\LOGS\\New.Log", flash + "/Logs/New.Log"},
        {L"/FlashFX Disk/Logs/../Settings.dat", flash + "/Settings.dat"},
        {L"\\..\\..\\FlashFX Disk", flash},
        {L"\\Missing\\Deep\\File.Txt", (fsDir / "Missing/Deep/File.Txt").string()},
        {L"\\FlashFX Disk\\CAF\u00C9.TXT", flash + "/caf\xE9.txt"},
        {L"\\", fsDir.string()},
    };
    for (const auto& c : cases) {
        auto got = hostPath(c.unit);
        // The message narrows each wide character to one char, which is enough for these names.
        ASSERT_TRUE(got.has_value()) << std::string(c.unit.begin(), c.unit.end());
        EXPECT_EQ(*got, c.host);
    }

    // The lower-case folder names resolve to the existing "Logs" folder, while the new file keeps
    // the caller's "NewFile.TXT". fileInfo, asked in yet another case, reports that stored name.
    File f = File::open(L"\\flashfx disk\\logs\\NewFile.TXT", Access::write, Share::none, Disposition::createNew);
    ASSERT_TRUE(f);
    EXPECT_TRUE(fs::exists(fsDir / "FlashFX Disk/Logs/NewFile.TXT"));
    auto info = fileInfo(L"\\FLASHFX DISK\\LOGS\\newfile.txt");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, L"NewFile.TXT");
}

// Links on the host: a link to a file or a folder stands for what it points at, in the middle of
// a path and at its end; a dangling link counts as missing.
TEST_F(Files, LinksStandForWhatTheyPointAtAndDanglingOnesAreMissing)
{
    put("FlashFX Disk/Real/Data.txt", "12345");
    fs::create_directory_symlink(fsDir / "FlashFX Disk" / "Real", fsDir / "FlashFX Disk" / "Alias");
    fs::create_symlink(fsDir / "FlashFX Disk" / "Real" / "Data.txt", fsDir / "FlashFX Disk" / "Link.txt");
    fs::create_symlink(fsDir / "FlashFX Disk" / "Gone.txt", fsDir / "FlashFX Disk" / "Dangling.txt");
    // The last row puts a file in the middle of a path, which counts as missing. Every file that
    // is found is Data.txt reached some way, hence size 5.
    const struct {
        std::wstring unit;
        bool exists;
        bool directory;
    } cases[] = {
        {L"\\FlashFX Disk\\Alias\\Data.txt", true, false},
        {L"\\FlashFX Disk\\alias\\DATA.TXT", true, false},
        {L"\\FlashFX Disk\\Alias", true, true},
        {L"\\FlashFX Disk\\Link.txt", true, false},
        {L"\\FlashFX Disk\\Dangling.txt", false, false},
        {L"\\FlashFX Disk\\Real\\Data.txt\\More.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unit.begin(), c.unit.end()));
        auto info = fileInfo(c.unit);
        EXPECT_EQ(info.has_value(), c.exists);
        if (info) {
            EXPECT_EQ(info->directory, c.directory);
            if (!c.directory) {
                EXPECT_EQ(info->size, 5u);
            }
        }
    }
}

TEST_F(Files, BadPathsFailWithClearCodes)
{
    // A name of 260 characters gives nameTooLong. U+263A lies outside Latin-1 and gives
    // invalidName, and so do ':', '*' and a control character.
    const std::wstring longName(258, L'a');  // "\" + 258 = 259 characters: the longest allowed
    EXPECT_TRUE(hostPath(L"\\" + longName));
    const struct {
        std::wstring path;
        std::uint32_t code;
    } cases[] = {
        {L"\\" + longName + L"a", err::nameTooLong},
        {L"\\Hard Disk\\smile\u263A.txt", err::invalidName},
        {L"\\Hard Disk\\a:b", err::invalidName},
        {L"\\Hard Disk\\a*b", err::invalidName},
        {std::wstring(L"\\Hard Disk\\a\x01"), err::invalidName},
    };
    for (const auto& c : cases) {
        File f = File::open(c.path, Access::write, Share::none, Disposition::createAlways);
        EXPECT_FALSE(f);
        EXPECT_EQ(lastError(), c.code);
    }
    // No refused open may leave a file behind.
    EXPECT_TRUE(fs::is_empty(fsDir / "Hard Disk"));
}

TEST_F(Files, Dispositions)
{
    // A missing file also reads as "", since get returns empty. createAlways and openAlways on an
    // existing file succeed yet set alreadyExists; createAlways truncates, openAlways keeps the
    // old content.
    const struct {
        Disposition disposition;
        bool exists;
        bool opens;
        std::uint32_t code;
        std::string after;  // file content after open (and close)
    } cases[] = {
        {Disposition::openExisting, true, true, err::none, "old"},
        {Disposition::openExisting, false, false, err::fileNotFound, ""},
        {Disposition::createNew, true, false, err::fileExists, "old"},
        {Disposition::createNew, false, true, err::none, ""},
        {Disposition::createAlways, true, true, err::alreadyExists, ""},
        {Disposition::createAlways, false, true, err::none, ""},
        {Disposition::openAlways, true, true, err::alreadyExists, "old"},
        {Disposition::openAlways, false, true, err::none, ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i++);
        // Each row starts from a known state; removing a file that is not there is harmless.
        fs::remove(fsDir / "Hard Disk/f.bin");
        if (c.exists) put("Hard Disk/f.bin", "old");
        File f = File::open(L"\\HARD DISK\\f.bin", Access::readWrite, Share::none, c.disposition);
        EXPECT_EQ(f.isOpen(), c.opens);
        EXPECT_EQ(lastError(), c.code);
        f.close();
        EXPECT_EQ(fs::exists(fsDir / "Hard Disk/f.bin"), c.exists || c.opens);
        EXPECT_EQ(get("Hard Disk/f.bin"), c.after);
    }
    // A missing parent folder gives pathNotFound for every disposition, including those that
    // create the file.
    for (auto d : {Disposition::openExisting, Disposition::createNew, Disposition::createAlways, Disposition::openAlways}) {
        EXPECT_FALSE(File::open(L"\\No Folder\\f.bin", Access::readWrite, Share::none, d));
        EXPECT_EQ(lastError(), err::pathNotFound);
    }
    // Opening a folder as a file is refused with accessDenied.
    EXPECT_FALSE(File::open(L"\\Hard Disk", Access::read, Share::readWrite, Disposition::openExisting));
    EXPECT_EQ(lastError(), err::accessDenied);
}

TEST_F(Files, ReadWriteSeekSize)
{
    File f = File::open(L"\\Hard Disk\\data.bin", Access::readWrite, Share::none, Disposition::createNew);
    ASSERT_TRUE(f);
    auto w = f.write("line1\r\nline2", 12);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.bytes, 12u);
    EXPECT_EQ(f.size(), 12u);
    // seek returns the new position: 12 minus 5 is 7, the start of "line2".
    EXPECT_EQ(f.seek(-5, SeekFrom::end), 7u);
    char buf[16] = {};
    auto r = f.read(buf, sizeof buf);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(std::string(buf, r.bytes), "line2");
    r = f.read(buf, sizeof buf);  // at the end: success, nothing read
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(f.seek(2, SeekFrom::start), 2u);
    // From 2, a step of 3 lands on 5. Then 5 minus 6 would be -1, so the next seek fails with
    // negativeSeek.
    EXPECT_EQ(f.seek(3, SeekFrom::current), 5u);
    EXPECT_FALSE(f.seek(-6, SeekFrom::current));
    EXPECT_EQ(lastError(), err::negativeSeek);

    // f was opened with Share::none, so even a reader that shares everything is refused.
    File reader = File::open(L"\\Hard Disk\\data.bin", Access::read, Share::readWrite, Disposition::openExisting);
    EXPECT_FALSE(reader);  // f shares nothing
    f.close();
    // A second close, or size on a closed handle, fails with invalidHandle.
    EXPECT_FALSE(f.close());
    EXPECT_EQ(lastError(), err::invalidHandle);
    EXPECT_FALSE(f.size());
    reader = File::open(L"\\Hard Disk\\data.bin", Access::read, Share::readWrite, Disposition::openExisting);
    ASSERT_TRUE(reader);
    // A handle opened for read only refuses writes with accessDenied.
    EXPECT_FALSE(reader.write("x", 1).ok);
    EXPECT_EQ(lastError(), err::accessDenied);
}

TEST_F(Files, SharingWithinTheProcess)
{
    put("Hard Disk/fault.log", "record");
    // The second open succeeds only when each handle's share covers the other's access. In row 2
    // the first handle does not share write, so a writer fails. In row 3 the second handle does
    // not share write while the first holds it. Both handles close at the end of each pass, so the
    // rows do not affect each other.
    const struct {
        Access firstAccess;
        Share firstShare;
        Access secondAccess;
        Share secondShare;
        bool secondOpens;
    } cases[] = {
        {Access::read, Share::read, Access::read, Share::read, true},
        {Access::read, Share::read, Access::write, Share::readWrite, false},  // first does not share write
        {Access::write, Share::readWrite, Access::read, Share::read, false},  // second does not share write
        {Access::write, Share::readWrite, Access::read, Share::readWrite, true},
        {Access::write, Share::none, Access::read, Share::readWrite, false},  // a writer holding the log
        {Access::read, Share::none, Access::read, Share::readWrite, false},
        {Access::readWrite, Share::readWrite, Access::readWrite, Share::readWrite, true},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i++);
        File a = File::open(L"\\Hard Disk\\fault.log", c.firstAccess, c.firstShare, Disposition::openExisting);
        ASSERT_TRUE(a);
        // The path is spelled in another case, so sharing is tracked per resolved file and not per
        // spelling.
        File b = File::open(L"\\HARD DISK\\FAULT.LOG", c.secondAccess, c.secondShare, Disposition::openExisting);
        EXPECT_EQ(b.isOpen(), c.secondOpens);
        if (!c.secondOpens) {
            EXPECT_EQ(lastError(), err::sharingViolation);
        }
    }

    // A refused create-always open leaves the file whole; delete and overwrite wait for the close.
    File holder = File::open(L"\\Hard Disk\\fault.log", Access::write, Share::read, Disposition::openExisting);
    // The holder writes and shares only read. A create-always open is refused before it truncates
    // anything, and delete, copying over the file and moving it away all give sharingViolation
    // until the holder closes.
    EXPECT_FALSE(File::open(L"\\Hard Disk\\fault.log", Access::write, Share::none, Disposition::createAlways));
    EXPECT_EQ(lastError(), err::sharingViolation);
    EXPECT_EQ(get("Hard Disk/fault.log"), "record");
    EXPECT_FALSE(deleteFile(L"\\Hard Disk\\fault.log"));
    EXPECT_EQ(lastError(), err::sharingViolation);
    put("Hard Disk/other.log", "other");
    EXPECT_FALSE(copyFile(L"\\Hard Disk\\other.log", L"\\Hard Disk\\fault.log", false));
    EXPECT_EQ(lastError(), err::sharingViolation);
    EXPECT_FALSE(moveFile(L"\\Hard Disk\\fault.log", L"\\Hard Disk\\moved.log"));
    EXPECT_EQ(lastError(), err::sharingViolation);
    holder.close();
    EXPECT_TRUE(deleteFile(L"\\Hard Disk\\fault.log"));
}

TEST_F(Files, ReadOnlyBlocksWritesEvenForRoot)
{
    put("FlashFX Disk/Riduzeru.exe", "program");
    put("FlashFX Disk/new.exe", "newer");
    const std::wstring ro = L"\\FlashFX Disk\\riduzeru.exe";
    // The path is spelled in lower case; the host file keeps its stored name Riduzeru.exe.
    ASSERT_TRUE(setReadOnly(ro, true));
    EXPECT_TRUE(fileInfo(ro)->readOnly);

    EXPECT_TRUE(File::open(ro, Access::read, Share::read, Disposition::openExisting));
    // Every disposition that opens for write is refused on a read-only file.
    for (auto d : {Disposition::openExisting, Disposition::openAlways, Disposition::createAlways}) {
        EXPECT_FALSE(File::open(ro, Access::write, Share::none, d));
        EXPECT_EQ(lastError(), err::accessDenied);
    }
    EXPECT_FALSE(File::open(ro, Access::read, Share::none, Disposition::createAlways));  // would truncate
    EXPECT_EQ(lastError(), err::accessDenied);
    EXPECT_FALSE(deleteFile(ro));
    EXPECT_EQ(lastError(), err::accessDenied);
    EXPECT_FALSE(copyFile(L"\\FlashFX Disk\\new.exe", ro, false));
    EXPECT_EQ(lastError(), err::accessDenied);
    // moveFile never replaces, so an existing read-only target gives alreadyExists, the same as
    // any existing target.
    EXPECT_FALSE(moveFile(L"\\FlashFX Disk\\new.exe", ro));
    EXPECT_EQ(lastError(), err::alreadyExists);
    // Append mode through a C stream is refused as well, and the content stays untouched.
    EXPECT_EQ(openStdio(ro, "ab"), nullptr);
    EXPECT_EQ(get("FlashFX Disk/Riduzeru.exe"), "program");

    // A copy carries the attribute; clearing it ("normal") lets the overwrite through.
    ASSERT_TRUE(copyFile(ro, L"\\FlashFX Disk\\Copy.exe", true));
    EXPECT_TRUE(fileInfo(L"\\FlashFX Disk\\Copy.exe")->readOnly);
    ASSERT_TRUE(setReadOnly(ro, false));
    // Once the attribute is cleared, an overwriting copy succeeds and replaces the content.
    EXPECT_TRUE(copyFile(L"\\FlashFX Disk\\new.exe", ro, false));
    EXPECT_EQ(get("FlashFX Disk/Riduzeru.exe"), "newer");
    EXPECT_TRUE(deleteFile(ro));
}

TEST_F(Files, CopyMoveDelete)
{
    put("Hard Disk/a.txt", "A");
    put("Hard Disk/b.txt", "B");
    // The third argument true refuses an existing target with fileExists, while false overwrites
    // it. "B.TXT" matches b.txt regardless of case.
    EXPECT_FALSE(copyFile(L"\\Hard Disk\\a.txt", L"\\Hard Disk\\B.TXT", true));
    EXPECT_EQ(lastError(), err::fileExists);
    EXPECT_TRUE(copyFile(L"\\Hard Disk\\a.txt", L"\\Hard Disk\\B.TXT", false));
    EXPECT_EQ(get("Hard Disk/b.txt"), "A");  // the existing name is kept
    EXPECT_FALSE(copyFile(L"\\Hard Disk\\none.txt", L"\\Hard Disk\\c.txt", false));
    EXPECT_EQ(lastError(), err::fileNotFound);
    EXPECT_FALSE(copyFile(L"\\Hard Disk\\a.txt", L"\\Nowhere\\c.txt", false));
    EXPECT_EQ(lastError(), err::pathNotFound);

    // Restores b.txt so the move below has an existing target to refuse.
    put("Hard Disk/b.txt", "B");
    EXPECT_FALSE(moveFile(L"\\Hard Disk\\a.txt", L"\\hard disk\\b.txt"));
    EXPECT_EQ(lastError(), err::alreadyExists);
    EXPECT_EQ(get("Hard Disk/a.txt"), "A");
    EXPECT_EQ(get("Hard Disk/b.txt"), "B");
    // A move may cross from one volume folder to another.
    EXPECT_TRUE(moveFile(L"\\Hard Disk\\a.txt", L"\\FlashFX Disk\\Moved.txt"));
    EXPECT_EQ(get("FlashFX Disk/Moved.txt"), "A");
    EXPECT_FALSE(fs::exists(fsDir / "Hard Disk/a.txt"));
    EXPECT_TRUE(moveFile(L"\\FlashFX Disk\\moved.txt", L"\\FlashFX Disk\\MOVED.TXT"));  // letter case only
    EXPECT_TRUE(fs::exists(fsDir / "FlashFX Disk/MOVED.TXT"));
    // A missing file in an existing folder gives fileNotFound, while a missing folder gives
    // pathNotFound. deleteFile below makes the same distinction.
    EXPECT_FALSE(moveFile(L"\\Hard Disk\\gone.txt", L"\\Hard Disk\\x.txt"));
    EXPECT_EQ(lastError(), err::fileNotFound);
    EXPECT_FALSE(moveFile(L"\\Gone\\gone.txt", L"\\Hard Disk\\x.txt"));
    EXPECT_EQ(lastError(), err::pathNotFound);

    EXPECT_FALSE(deleteFile(L"\\Hard Disk\\gone.txt"));
    EXPECT_EQ(lastError(), err::fileNotFound);
    EXPECT_FALSE(deleteFile(L"\\Gone\\gone.txt"));
    EXPECT_EQ(lastError(), err::pathNotFound);
    EXPECT_TRUE(deleteFile(L"\\HARD DISK\\B.txt"));
    EXPECT_FALSE(fs::exists(fsDir / "Hard Disk/b.txt"));
}

TEST_F(Files, ReplaceFilePutsTheNewFileInPlaceInOneStep)
{
    put("FlashFX Disk/LIST.TXT", "old");
    put("FlashFX Disk/list.tmp", "new");
    // moveFile still never replaces.
    EXPECT_FALSE(moveFile(L"\\FlashFX Disk\\list.tmp", L"\\FlashFX Disk\\LIST.TXT"));
    EXPECT_EQ(lastError(), err::alreadyExists);
    // The target is spelled in lower case, yet the stored "LIST.TXT" survives with the new
    // content. The source is gone, and lastError is reset to none on success.
    EXPECT_TRUE(replaceFile(L"\\FlashFX Disk\\list.tmp", L"\\flashfx disk\\list.txt"));
    EXPECT_EQ(lastError(), err::none);
    EXPECT_EQ(get("FlashFX Disk/LIST.TXT"), "new");  // the existing name is kept
    EXPECT_FALSE(fs::exists(fsDir / "FlashFX Disk/list.tmp"));

    // A missing target is created under the caller's name.
    put("FlashFX Disk/a.tmp", "A");
    EXPECT_TRUE(replaceFile(L"\\FlashFX Disk\\a.tmp", L"\\FlashFX Disk\\New.txt"));
    EXPECT_EQ(get("FlashFX Disk/New.txt"), "A");

    // A read-only target, a folder and an open target are left as they are, and so is the source.
    put("FlashFX Disk/b.tmp", "B");
    ASSERT_TRUE(setReadOnly(L"\\FlashFX Disk\\LIST.TXT", true));
    // The read-only target is refused with accessDenied and keeps its content.
    EXPECT_FALSE(replaceFile(L"\\FlashFX Disk\\b.tmp", L"\\FlashFX Disk\\LIST.TXT"));
    EXPECT_EQ(lastError(), err::accessDenied);
    EXPECT_EQ(get("FlashFX Disk/LIST.TXT"), "new");
    ASSERT_TRUE(setReadOnly(L"\\FlashFX Disk\\LIST.TXT", false));
    fs::create_directories(fsDir / "FlashFX Disk/Folder");
    // A folder as the target is refused with accessDenied.
    EXPECT_FALSE(replaceFile(L"\\FlashFX Disk\\b.tmp", L"\\FlashFX Disk\\Folder"));
    EXPECT_EQ(lastError(), err::accessDenied);
    {
        // Even a reader that shares read and write blocks the replace. The handle closes when the
        // block ends.
        File open = File::open(L"\\FlashFX Disk\\LIST.TXT", Access::read, Share::readWrite, Disposition::openExisting);
        ASSERT_TRUE(open);
        EXPECT_FALSE(replaceFile(L"\\FlashFX Disk\\b.tmp", L"\\FlashFX Disk\\LIST.TXT"));
        EXPECT_EQ(lastError(), err::sharingViolation);
    }
    // Every refused replace left the source in place.
    EXPECT_EQ(get("FlashFX Disk/b.tmp"), "B");
    // A missing source gives fileNotFound and leaves the target as it was.
    EXPECT_FALSE(replaceFile(L"\\FlashFX Disk\\gone.tmp", L"\\FlashFX Disk\\LIST.TXT"));
    EXPECT_EQ(lastError(), err::fileNotFound);
    EXPECT_EQ(get("FlashFX Disk/LIST.TXT"), "new");
}

// With syncToMedium off (the fuzz targets' throw-away roots) the calls skip the flush only: they
// check their arguments and say the same.
TEST_F(Files, SyncPutsAFileAndAFolderOnTheMedium)
{
    for (const bool toMedium : {true, false}) {
        SCOPED_TRACE(toMedium ? "to the medium" : "without a flush");
        // The option change starts from the current options, so unitRoot stays the same.
        host::HostOptions o = host::options();
        o.syncToMedium = toMedium;
        host::setOptions(o);
        {
            // The block closes f before get reads the host file.
            File f = File::open(L"\\FlashFX Disk\\sync.txt", Access::write, Share::none, Disposition::createAlways);
            ASSERT_TRUE(f);
            ASSERT_TRUE(f.write("abc", 3));
            EXPECT_TRUE(f.sync());
            EXPECT_EQ(lastError(), err::none);
        }
        EXPECT_EQ(get("FlashFX Disk/sync.txt"), "abc");
        // A default-constructed File holds no handle, so sync fails with invalidHandle.
        File closed;
        EXPECT_FALSE(closed.sync());
        EXPECT_EQ(lastError(), err::invalidHandle);

        // syncFolder resolves case and accepts the root. A file gives notAFolder; a missing folder
        // whose parent exists gives fileNotFound.
        EXPECT_TRUE(syncFolder(L"\\flashfx disk"));
        EXPECT_TRUE(syncFolder(L"\\"));
        EXPECT_FALSE(syncFolder(L"\\FlashFX Disk\\sync.txt"));
        EXPECT_EQ(lastError(), err::notAFolder);
        EXPECT_FALSE(syncFolder(L"\\FlashFX Disk\\Missing"));
        EXPECT_EQ(lastError(), err::fileNotFound);
        EXPECT_TRUE(copyFile(L"\\FlashFX Disk\\sync.txt", L"\\FlashFX Disk\\copy.txt", false));
        EXPECT_EQ(get("FlashFX Disk/copy.txt"), "abc");
    }
}

TEST_F(Files, ACopysNameFollowsItsDataOntoTheMedium)
{
    put("FlashFX Disk/data.bin", "payload");
    std::vector<std::string> folders;
    // The guard removes the hook when the test leaves, even through a failed ASSERT, so the lambda
    // that captures folders cannot outlive the test.
    struct HookGuard {
        ~HookGuard() { host::setSyncRecordHookForTest(nullptr); }
    } hookGuard;
    host::setSyncRecordHookForTest([&](host::SyncCall call, const std::string& path, const std::string&) {
        // Both sides are made canonical so that links in the temporary path do not break the
        // comparison.
        if (call == host::SyncCall::folder) folders.push_back(fs::weakly_canonical(path).string());
    });
    ASSERT_TRUE(copyFile(L"\\FlashFX Disk\\data.bin", L"\\Hard Disk\\data.bin", false));
    EXPECT_EQ(get("Hard Disk/data.bin"), "payload");
    // The copy must flush exactly one folder, the target's, so that the new name reaches the
    // medium along with its data.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0], fs::weakly_canonical(fsDir / "Hard Disk").string());
}

TEST_F(Files, Folders)
{
    // Names match regardless of case, so a second "backup" already exists. Missing parents are
    // reported as pathNotFound.
    EXPECT_TRUE(createFolder(L"\\Hard Disk\\Backup"));
    EXPECT_FALSE(createFolder(L"\\HARD DISK\\backup"));
    EXPECT_EQ(lastError(), err::alreadyExists);
    EXPECT_FALSE(createFolder(L"\\Hard Disk\\A\\B"));  // parents are not created
    EXPECT_EQ(lastError(), err::pathNotFound);
    put("Hard Disk/Backup/x.dat", "x");
    // A folder that still holds x.dat gives folderNotEmpty. removeFolder on a file gives
    // notAFolder, and deleteFile on a folder gives accessDenied.
    EXPECT_FALSE(removeFolder(L"\\Hard Disk\\Backup"));
    EXPECT_EQ(lastError(), err::folderNotEmpty);
    EXPECT_FALSE(removeFolder(L"\\Hard Disk\\Backup\\x.dat"));
    EXPECT_EQ(lastError(), err::notAFolder);
    EXPECT_FALSE(deleteFile(L"\\Hard Disk\\Backup"));
    EXPECT_EQ(lastError(), err::accessDenied);
    EXPECT_TRUE(deleteFile(L"\\Hard Disk\\Backup\\x.dat"));
    EXPECT_TRUE(removeFolder(L"\\hard disk\\BACKUP"));
    EXPECT_FALSE(fs::exists(fsDir / "Hard Disk/Backup"));
    EXPECT_FALSE(removeFolder(L"\\Hard Disk\\Backup"));
    EXPECT_EQ(lastError(), err::fileNotFound);
    // A volume's own top folder cannot be removed.
    EXPECT_FALSE(removeFolder(L"\\Hard Disk"));
    EXPECT_EQ(lastError(), err::accessDenied);
}

TEST_F(Files, ListingWithWildcards)
{
    // Five files of 5 bytes each, plus the folder Sub.
    for (const char* n : {"DEMO1.LOG", "demo22.log", "Demo.txt", "readme", "DEMO1.LOGX"}) put(std::string("Hard Disk/") + n, "12345");
    fs::create_directories(fsDir / "Hard Disk/Sub");
    // Results come sorted regardless of case, with folders among the files: "Demo.txt" comes
    // before "DEMO1.LOG" because '.' sorts before '1'. "*" and "*.*" also match names without a
    // dot. A pattern must match the whole name, so "DEMO*.LOG" skips "DEMO1.LOGX", and '?' stands
    // for exactly one character. A pattern with no wildcard returns that entry under its stored
    // name.
    const struct {
        std::wstring pattern;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"\\Hard Disk\\*", {L"Demo.txt", L"DEMO1.LOG", L"DEMO1.LOGX", L"demo22.log", L"readme", L"Sub"}},
        {L"\\Hard Disk\\*.*", {L"Demo.txt", L"DEMO1.LOG", L"DEMO1.LOGX", L"demo22.log", L"readme", L"Sub"}},
        {L"\\hard disk\\DEMO*.LOG", {L"DEMO1.LOG", L"demo22.log"}},
        {L"\\Hard Disk\\demo?.log", {L"DEMO1.LOG"}},
        {L"\\Hard Disk\\*.txt", {L"Demo.txt"}},
        {L"\\HARD DISK", {L"Hard Disk"}},
        {L"\\hard disk\\README", {L"readme"}},
        {L"\\*", {L"FlashFX Disk", L"Hard Disk"}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(c.pattern), c.names) << std::string(c.pattern.begin(), c.pattern.end());

    // In that sorted order, entry 0 is Demo.txt and entry 5 is the folder Sub.
    auto entries = findFiles(L"\\Hard Disk\\*");
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].size, 5u);
    EXPECT_FALSE(entries[0].directory);
    EXPECT_TRUE(entries[5].directory);

    // No match gives fileNotFound and a missing volume gives pathNotFound. A wildcard in a folder
    // part of the path gives invalidName.
    const struct {
        std::wstring pattern;
        std::uint32_t code;
    } errors[] = {
        {L"\\Hard Disk\\*.bin", err::fileNotFound},
        {L"\\Hard Disk\\nothing", err::fileNotFound},
        {L"\\Storage Card\\*", err::pathNotFound},
        {L"\\Hard Disk\\S*\\x", err::invalidName},
    };
    for (const auto& e : errors) {
        EXPECT_TRUE(findFiles(e.pattern).empty());
        EXPECT_EQ(lastError(), e.code);
    }

    // FileFinder returns the same sorted matches one at a time. After the last one, next returns
    // nothing and sets noMoreFiles.
    FileFinder finder(L"\\Hard Disk\\DEMO*.LOG");
    ASSERT_TRUE(finder.ok());
    EXPECT_EQ(finder.next()->name, L"DEMO1.LOG");
    EXPECT_EQ(finder.next()->name, L"demo22.log");
    EXPECT_FALSE(finder.next());
    EXPECT_EQ(lastError(), err::noMoreFiles);
}

TEST_F(Files, VolumesPresentByFolderAndMovable)
{
    EXPECT_TRUE(volumePresent(Volume::flash));
    EXPECT_FALSE(volumePresent(Volume::card));
    EXPECT_TRUE(volumePresent(Volume::store));
    EXPECT_TRUE(volumeFreeBytes(Volume::flash));

    // Setting usbDir moves the "Hard Disk" volume to its own host folder. Until that folder exists
    // the volume is absent and "\*" lists only FlashFX Disk. Once it exists, files under "\HARD
    // DISK" land directly in it, while the listing still shows the name "Hard Disk".
    const fs::path usb = root / "usb-stick";
    HostOptions o = options();
    o.usbDir = usb.string();
    setOptions(o);
    EXPECT_FALSE(volumePresent(Volume::usb));  // fs/Hard Disk no longer counts
    EXPECT_EQ(names(L"\\*"), std::vector<std::wstring>{L"FlashFX Disk"});
    fs::create_directories(usb);
    EXPECT_TRUE(volumePresent(Volume::usb));
    EXPECT_EQ(volumeOf(L"\\hard disk\\x"), Volume::usb);
    File f = File::open(L"\\HARD DISK\\Demo1.log", Access::write, Share::none, Disposition::createNew);
    ASSERT_TRUE(f);
    EXPECT_TRUE(fs::exists(usb / "Demo1.log"));
    EXPECT_EQ(names(L"\\*"), (std::vector<std::wstring>{L"FlashFX Disk", L"Hard Disk"}));
    EXPECT_EQ(names(L"\\Hard Disk\\DEMO*.LOG"), std::vector<std::wstring>{L"Demo1.log"});
}

TEST_F(Files, FullDiskGivesShortWriteAndKeepsOldCopies)
{
    // A budget of 10 bytes lets a write of 25 store only 10. The call reports ok false with 10
    // bytes and diskFull, and no free space is left.
    setWriteBudget(Volume::flash, 10);
    File f = File::open(L"\\FlashFX Disk\\FAULT.LOG", Access::write, Share::none, Disposition::createAlways);
    ASSERT_TRUE(f);
    const std::string data(25, 'x');
    auto w = f.write(data.data(), data.size());
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.bytes, 10u);
    EXPECT_EQ(lastError(), err::diskFull);
    EXPECT_EQ(f.size(), 10u);
    EXPECT_EQ(volumeFreeBytes(Volume::flash), 0u);
    f.close();

    put("Hard Disk/big.bin", std::string(100, 'n'));
    put("FlashFX Disk/big.bin", "old");
    // The copy of 100 bytes fails against the exhausted budget and keeps "old". Both the listing
    // and a raw directory count show only two entries, so no partial file is left behind.
    EXPECT_FALSE(copyFile(L"\\Hard Disk\\big.bin", L"\\FlashFX Disk\\big.bin", false));
    EXPECT_EQ(lastError(), err::diskFull);
    EXPECT_EQ(get("FlashFX Disk/big.bin"), "old");
    EXPECT_EQ(names(L"\\FlashFX Disk\\*"), (std::vector<std::wstring>{L"big.bin", L"FAULT.LOG"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(fsDir / "FlashFX Disk"), fs::directory_iterator()), 2);

    // C streams are bound by the same budget. fwrite may only buffer, so the failure shows at
    // fflush, which sets the stream's error flag.
    StdioFile s(openStdio(L"\\FlashFX Disk\\more.txt", "wb"));
    ASSERT_TRUE(s);
    std::fwrite(data.data(), 1, data.size(), s.get());
    EXPECT_NE(std::fflush(s.get()), 0);
    EXPECT_TRUE(std::ferror(s.get()));
}

TEST_F(Files, CStreamsAreBinaryAndShare)
{
    {
        StdioFile w(openStdio(L"\\Hard Disk\\Text.txt", "wb"));
        ASSERT_TRUE(w);
        // The "wb" stream stores "\r\n" and "\n" unchanged, as the check below confirms.
        std::fputs("one\r\ntwo\n", w.get());
    }
    {
        StdioFile a(openStdio(L"\\hard disk\\text.TXT", "ab"));
        ASSERT_TRUE(a);
        std::fseek(a.get(), 0, SEEK_SET);  // appends go to the end all the same
        std::fputs("three", a.get());
    }
    EXPECT_EQ(get("Hard Disk/Text.txt"), "one\r\ntwo\nthree");

    StdioFile r(openStdio(L"\\HARD DISK\\TEXT.TXT", "rb"));
    ASSERT_TRUE(r);
    char line[32];
    // fgets stops after the first '\n', so the line keeps its "\r". fread then returns the
    // remaining 4 + 5 = 9 bytes, and the zeroed buffer terminates them.
    ASSERT_TRUE(std::fgets(line, sizeof line, r.get()));
    EXPECT_STREQ(line, "one\r\n");
    char rest[32] = {};
    EXPECT_EQ(std::fread(rest, 1, sizeof rest, r.get()), 9u);
    EXPECT_STREQ(rest, "two\nthree");
    // The stream shares read and write: a second reader opens, an exclusive opener does not.
    EXPECT_TRUE(File::open(L"\\Hard Disk\\Text.txt", Access::read, Share::readWrite, Disposition::openExisting));
    EXPECT_FALSE(File::open(L"\\Hard Disk\\Text.txt", Access::read, Share::none, Disposition::openExisting));
    EXPECT_EQ(lastError(), err::sharingViolation);

    // A missing file gives fileNotFound, and an unknown mode such as "x" gives invalidParameter;
    // both return nullptr.
    EXPECT_EQ(openStdio(L"\\Hard Disk\\missing.txt", "rb"), nullptr);
    EXPECT_EQ(lastError(), err::fileNotFound);
    EXPECT_EQ(openStdio(L"\\Hard Disk\\Text.txt", "x"), nullptr);
    EXPECT_EQ(lastError(), err::invalidParameter);
}

}  // namespace
