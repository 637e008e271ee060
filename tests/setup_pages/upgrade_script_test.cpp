// The upgrade script "Upgrade.dat": its tokenizer, and each command against a drive made on a unit
// root.

#include "base/test_hooks.h"
#include "common/checksum_file.h"
#include "setup_pages/upgrade_engine.h"
#include "setup_pages/upgrade_installer.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One tokenizer case: `name` becomes the generated test's name suffix, `line` is the raw script
// line and `tokens` the exact tokens expected.
struct ScriptTokenCase {
    const char* name;
    std::string line;
    std::vector<std::string> tokens;
};

class UpgradeScriptTokenTest : public ::testing::TestWithParam<ScriptTokenCase> {};

TEST_P(UpgradeScriptTokenTest, Tokens)
{
    // Only the first `n` entries of the fixed array are filled for this line, so only that prefix
    // is compared with the expected tokens.
    std::array<std::string, kUpgradeScriptMaxTokens> tokens;
    const std::size_t n = tokenizeUpgradeScriptLine(GetParam().line, tokens);
    EXPECT_EQ(std::vector<std::string>(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(n)), GetParam().tokens);
}

// Blank, comment (`#` or `;`) and empty lines give no tokens; a tab stays inside a token, quotes
// group words, an unclosed quote keeps the rest of the line including its CR LF, and a line end
// stops the scan. Twelve words give only the first ten tokens.
INSTANTIATE_TEST_SUITE_P(
    Lines, UpgradeScriptTokenTest,
    ::testing::Values(ScriptTokenCase{"Empty", "", {}}, ScriptTokenCase{"OnlyLineEnd", "\r\n", {}},
                      ScriptTokenCase{"Spaces", "    \r\n", {}}, ScriptTokenCase{"Hash", "# install x\r\n", {}},
                      ScriptTokenCase{"SpacesThenHash", "   # x", {}}, ScriptTokenCase{"Semicolon", ";x y", {}},
                      ScriptTokenCase{"Plain", "install App.exe\r\n", {"install", "App.exe"}},
                      ScriptTokenCase{"SeveralSpaces", "rename   a    b  \n", {"rename", "a", "b"}},
                      ScriptTokenCase{"TabIsNoSeparator", "message a\tb\r\n", {"message", "a\tb"}},
                      ScriptTokenCase{"Quoted", "message \"two words\" x\r\n", {"message", "two words", "x"}},
                      ScriptTokenCase{"QuoteToLineEnd", "message \"open quote\r\n", {"message", "open quote\r\n"}},
                      ScriptTokenCase{"EmptyQuote", "message \"\"", {"message", ""}},
                      ScriptTokenCase{"StopsAtLineEnd", "a b\r\nc d", {"a", "b"}},
                      ScriptTokenCase{"TenTokens", "a b c d e f g h i j k l", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}}),
    [](const ::testing::TestParamInfo<ScriptTokenCase>& info) { return std::string(info.param.name); });

// Lines the trace hook has captured, in call order; the mutex serialises appends from the hook.
std::mutex gScriptTestLinesMutex;
std::vector<std::string> gScriptTestLines;

// Keeps only traces that begin with "console: " and stores them without that nine-character
// prefix, so "console: Copying App.exe ..." is stored as "Copying App.exe ...".
void scriptTestTrace(std::string_view name)
{
    if (name.substr(0, 9) != "console: ") return;
    std::lock_guard<std::mutex> lock(gScriptTestLinesMutex);
    gScriptTestLines.emplace_back(name.substr(9));
}

// Builds checksum-file text: the byte count, then the sum of the bytes as unsigned values
// (wrapping at 2^32), each followed by CR LF. For example, "g" gives "1\r\n103\r\n".
std::string scriptTestSumText(const std::string& bytes)
{
    std::uint32_t sum = 0;
    for (unsigned char c : bytes) sum += c;
    return std::to_string(bytes.size()) + "\r\n" + std::to_string(sum) + "\r\n";
}

// Fixture for running scripts: `drive` stages source files with checksums, and `run` writes
// Upgrade.dat and executes it while the hook collects console lines.
class UpgradeScriptTest : public UnitRootFixture {
public:
    using UnitRootFixture::flash;
    using UnitRootFixture::get;
    using UnitRootFixture::put;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // Both volumes get a CHECKSUM folder, so top-level checksum files have a parent on either
        // side.
        std::filesystem::create_directories(usb("CHECKSUM"));
        std::filesystem::create_directories(flash("CHECKSUM"));
        gScriptTestLines.clear();
        // The previous hook is saved here and restored in TearDown, so later tests see the hook
        // they had before.
        previous_ = setCallTraceHook(&scriptTestTrace);
    }
    void TearDown() override
    {
        setCallTraceHook(previous_);
        UnitRootFixture::TearDown();
    }
    // Files written under root/fs/Hard Disk are the ones `run` opens through the host layer as
    // "\Hard Disk\...".
    std::filesystem::path usb(const std::string& name) const { return root / "fs" / "Hard Disk" / name; }
    // A file on the drive with a matching (or, when damaged, wrong) checksum file.
    void drive(const std::string& name, const std::string& bytes, bool damaged = false)
    {
        std::filesystem::create_directories(usb(name).parent_path());
        // The checksum file mirrors the file's subfolders under CHECKSUM, e.g. Sub/Deep.bin pairs
        // with CHECKSUM/Sub/Deep.bin.
        std::filesystem::create_directories(usb("CHECKSUM/" + name).parent_path());
        std::ofstream(usb(name), std::ios::binary) << bytes;
        // When damaged, the sum text describes bytes + "x", so both the count and the sum are
        // wrong. For "new" the file says 4 instead of 3.
        std::ofstream(usb("CHECKSUM/" + name), std::ios::binary) << scriptTestSumText(damaged ? bytes + "x" : bytes);
    }
    UpgradeScriptEnd run(const std::string& script)
    {
        std::ofstream(usb("Upgrade.dat"), std::ios::binary) << script;
        host::StdioFile f(host::openStdio(L"\\Hard Disk\\Upgrade.dat", "rb"));
        EXPECT_TRUE(f);
        // Cleared again on each run, so a test with several runs compares only the lines of the
        // latest script.
        gScriptTestLines.clear();
        // Scripts read sources from "\Hard Disk"; `reboot` counts reboot requests, and one
        // reboot_pic line leaves it at 1.
        return runUpgradeScript(f.get(), L"\\Hard Disk", nullptr, &reboot);
    }
    int reboot = 0;
    CallTraceHook previous_ = nullptr;
};

}  // namespace

// Command words are case-insensitive, a second token names the target, and both forms report the
// source name. Installing an exe leaves nav.db alone and leaves no "~" temporary behind.
TEST_F(UpgradeScriptTest, InstallCopiesCheckedFileAndChecksum)
{
    drive("App.exe", "program");
    put("nav.db", "db");
    EXPECT_EQ(run("INSTALL App.exe\r\ninstall \"App.exe\" \"Other Name.exe\"\r\n"), UpgradeScriptEnd::completed);
    EXPECT_EQ(get("App.exe"), "program");
    EXPECT_EQ(get("CHECKSUM/App.exe"), scriptTestSumText("program"));
    EXPECT_EQ(get("Other Name.exe"), "program");
    EXPECT_EQ(gScriptTestLines, (std::vector<std::string>{"Copying App.exe ...", "Copying App.exe ..."}));
    EXPECT_EQ(get("nav.db"), "db");
    EXPECT_FALSE(std::filesystem::exists(flash("App.exe~")));

    drive("Map.dat", "map");
    EXPECT_EQ(run("install Map.dat Elsewhere.dat\n"), UpgradeScriptEnd::completed);
    // Once the map file Map.dat has installed and checked, nav.db is removed, even though it was
    // installed under another name.
    EXPECT_FALSE(std::filesystem::exists(flash("nav.db")));
    EXPECT_EQ(get("Elsewhere.dat"), "map");

    drive("Sub/Deep.bin", "deep");
    // A backslash in the name creates the subfolder on flash and the matching CHECKSUM subfolder.
    EXPECT_EQ(run("install Sub\\Deep.bin\n"), UpgradeScriptEnd::completed);
    EXPECT_EQ(get("Sub/Deep.bin"), "deep");
    EXPECT_EQ(get("CHECKSUM/Sub/Deep.bin"), scriptTestSumText("deep"));
}

// Each failure prints the source name and a reason, ends the script before "message after", and
// leaves the old file and checksum pair as it was.
TEST_F(UpgradeScriptTest, InstallFailuresAreFatalAndKeepTheOldPair)
{
    struct Case {
        const char* name;
        std::function<void(UpgradeScriptTest&)> arrange;
        const char* error;
    };
    const Case cases[] = {
        {"missing", [](UpgradeScriptTest&) {}, "File missing"},
        {"no checksum", [](UpgradeScriptTest& t) { std::ofstream(t.usb("App.exe")) << "new"; }, "CHECKSUM file missing"},
        {"damaged", [](UpgradeScriptTest& t) { t.drive("App.exe", "new", true); }, "Integrity check failed"},
        {"disk full",
         [](UpgradeScriptTest& t) {
             // A 4000-byte file against a 100-byte flash write budget makes the copy itself fail,
             // after the integrity check has passed.
             t.drive("App.exe", std::string(4000, 'n'));
             host::setWriteBudget(host::Volume::flash, 100);
         },
         "Copy failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Source files are removed first, so each case starts with nothing on the drive except
        // what its own `arrange` stages.
        std::filesystem::remove(usb("App.exe"));
        std::filesystem::remove(usb("CHECKSUM/App.exe"));
        put("App.exe", "old");
        put("CHECKSUM/App.exe", scriptTestSumText("old"));
        c.arrange(*this);
        EXPECT_EQ(run("install App.exe\nmessage after\n"), UpgradeScriptEnd::stopped);
        // The budget is lifted right after the run, so the fixture's reads and the next case's
        // `put` calls are not limited.
        host::setWriteBudget(host::Volume::flash, std::nullopt);
        EXPECT_EQ(gScriptTestLines, (std::vector<std::string>{"Copying App.exe ...", std::string("Error: App.exe: ") + c.error}));
        EXPECT_EQ(get("App.exe"), "old");
        EXPECT_EQ(get("CHECKSUM/App.exe"), scriptTestSumText("old"));
        EXPECT_FALSE(std::filesystem::exists(flash("App.exe~")));
    }
}

// nav.db goes only once a map file of the other format has been installed and checked: a map
// file that fails leaves it in place.
TEST_F(UpgradeScriptTest, FailingMapFileKeepsNavDb)
{
    struct Case {
        const char* line;
        std::function<void(UpgradeScriptTest&)> arrange;
    };
    // The three cases fail at different points: a damaged checksum, a missing source, and a copy
    // that runs out of write budget. In each case nav.db must survive.
    const Case cases[] = {
        {"install Map.dat\n", [](UpgradeScriptTest& t) { t.drive("Map.dat", "map", true); }},
        {"install ID.idx\n", [](UpgradeScriptTest&) {}},
        {"install Coord.idx Other.idx\n",
         [](UpgradeScriptTest& t) {
             t.drive("Coord.idx", std::string(4000, 'c'));
             host::setWriteBudget(host::Volume::flash, 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        put("nav.db", "db");
        c.arrange(*this);
        EXPECT_EQ(run(c.line), UpgradeScriptEnd::stopped);
        host::setWriteBudget(host::Volume::flash, std::nullopt);
        EXPECT_EQ(get("nav.db"), "db");
    }
}

// A missing file in `delete` is still reported and does not stop the script. `delete_dir` removes
// the folder and its CHECKSUM folder, and `rename` moves both the file and its checksum.
TEST_F(UpgradeScriptTest, DeleteRenameRunMessageStopAndReboot)
{
    put("Gone.dat", "g");
    put("CHECKSUM/Gone.dat", scriptTestSumText("g"));
    put("Old.dat", "o");
    put("CHECKSUM/Old.dat", scriptTestSumText("o"));
    drive("Old.dat", "o");
    std::filesystem::create_directories(flash("Tree/Sub"));
    put("Tree/Sub/f", "f");
    std::filesystem::create_directories(flash("CHECKSUM/Tree"));
    // This is scriptTestSumText("f"): one byte of value 102.
    put("CHECKSUM/Tree/f", "1\r\n102\r\n");
    drive("Bad.exe", "not run", true);
    // A failed `run` is reported and the script continues. Lines with too few tokens ("rename
    // onlyone", "install") and the unknown "bogus" print nothing, and the script still completes.
    EXPECT_EQ(run("delete Gone.dat\ndelete Missing.dat\ndelete_dir Tree\nrename Old.dat New.dat\nrun Bad.exe\n"
                  "reboot_pic\nmessage \"all done\"\nrename onlyone\ninstall\nbogus x\n"),
              UpgradeScriptEnd::completed);
    EXPECT_EQ(gScriptTestLines,
              (std::vector<std::string>{"Deleting Gone.dat ...", "Deleting Missing.dat ...", "Deleting Tree ...",
                                        "Renaming Old.dat to New.dat ...", "Running Bad.exe ...", "Unable to run: Bad.exe",
                                        "all done"}));
    EXPECT_FALSE(std::filesystem::exists(flash("Gone.dat")));
    EXPECT_FALSE(std::filesystem::exists(flash("CHECKSUM/Gone.dat")));
    EXPECT_FALSE(std::filesystem::exists(flash("Tree")));
    EXPECT_FALSE(std::filesystem::exists(flash("CHECKSUM/Tree")));
    EXPECT_EQ(get("New.dat"), "o");
    EXPECT_EQ(get("CHECKSUM/New.dat"), scriptTestSumText("o"));
    EXPECT_EQ(reboot, 1);

    // A rename whose drive copy is missing ends the script even though the installed file exists.
    put("Here.dat", "h");
    EXPECT_EQ(run("rename Here.dat There.dat\nmessage after\n"), UpgradeScriptEnd::stopped);
    EXPECT_EQ(gScriptTestLines, (std::vector<std::string>{"Renaming Here.dat to There.dat ...", "Unable to rename: Here.dat"}));
    EXPECT_EQ(get("Here.dat"), "h");

    // `stop` prints its text and ends the script, so "message after" is never shown.
    EXPECT_EQ(run("stop \"Stopped here\"\nmessage after\n"), UpgradeScriptEnd::stopped);
    EXPECT_EQ(gScriptTestLines, (std::vector<std::string>{"Stopped here"}));
}

// The folder is not removed, and the call returns false, while an entry starting with a dot
// remains, though other subfolders are still deleted. An absent path returns true.
TEST_F(UpgradeScriptTest, RemoveDirectoryTreeKeepsDotEntriesAndEnds)
{
    std::filesystem::create_directories(flash("T/U"));
    put("T/U/a", "a");
    put("T/.hidden", "h");
    EXPECT_FALSE(removeDirectoryTree(L"\\FlashFX Disk\\T"));
    EXPECT_TRUE(std::filesystem::exists(flash("T/.hidden")));
    EXPECT_FALSE(std::filesystem::exists(flash("T/U")));
    std::filesystem::remove(flash("T/.hidden"));
    EXPECT_TRUE(removeDirectoryTree(L"\\FlashFX Disk\\T"));
    EXPECT_TRUE(removeDirectoryTree(L"\\FlashFX Disk\\T"));  // already gone
}

TEST_F(UpgradeScriptTest, BadNamesEndTheScriptAndChangeNothingOutside)
{
    std::filesystem::create_directories(root / "outside");
    std::ofstream(root / "outside" / "x") << "sentinel";
    // Symlinks on both volumes point outside the unit root, so any name that followed "link" would
    // reach the sentinel.
    std::filesystem::create_directory_symlink(root / "outside", flash("link"));
    std::filesystem::create_directory_symlink(root / "outside", usb("link"));
    drive("good", "g");
    // The names cover parent escapes, absolute and drive-letter paths, ".", a doubled separator,
    // "/" with "..", "|", 250 characters, a path through a symlink and an empty name.
    const std::vector<std::string> names = {"..\\x", "a\\..\\..\\x", "\\x", "/x", "C:x", ".", "a\\\\b", "a/../b",
                                            "a|b", std::string(250, 'n'), "link\\x", "\"\""};
    const std::vector<std::string> commands = {"install %", "install good %", "delete %", "delete_dir %", "run %",
                                               "rename % good2", "rename good %"};
    for (const std::string& command : commands) {
        for (const std::string& name : names) {
            std::string line = command;
            const std::string shown = name == "\"\"" ? "" : name;
            // The empty case is inserted as two bare quotes, giving an empty token, so the error
            // reads "Error: : Invalid file name".
            line.replace(line.find('%'), 1, name == "\"\"" ? name : "\"" + name + "\"");
            SCOPED_TRACE(line);
            // Each name is tried in every argument position of every command, and each line must
            // stop the script with the invalid-name error.
            EXPECT_EQ(run(line + "\nmessage after\n"), UpgradeScriptEnd::stopped);
            ASSERT_FALSE(gScriptTestLines.empty());
            EXPECT_EQ(gScriptTestLines.back(), "Error: " + shown + ": Invalid file name");
            // The first entry of the outside folder must still be "x", and its text must still be
            // "sentinel".
            EXPECT_EQ(std::filesystem::directory_iterator(root / "outside")->path().filename(), "x");
            std::ifstream in(root / "outside" / "x");
            std::string s;
            in >> s;
            EXPECT_EQ(s, "sentinel");
        }
    }
}

// A script may not name on the install volume a file or folder ending in "~" (the form of the
// installers' temporary files, which the unit's start deleted) nor the install marker: the line
// ends the script and the volume is as it was, a file of that name already there included.
TEST_F(UpgradeScriptTest, TemporaryAndMarkerNamesEndTheScript)
{
    drive("good", "g");
    drive("X~", "on the drive");
    put("keep", "kept");
    put("keep~", "someone else's file");
    // The snapshot is a sorted list of every path on flash, with file contents appended, so any
    // new, removed or rewritten entry changes the result.
    const auto flashTree = [&] {
        std::vector<std::string> tree;
        for (const auto& e : std::filesystem::recursive_directory_iterator(flash("")))
            tree.push_back(e.path().string() + (e.is_regular_file() ? "=" + get(e.path().lexically_relative(flash("")).string()) : ""));
        std::sort(tree.begin(), tree.end());
        return tree;
    };
    const std::vector<std::string> before = flashTree();
    // Each line is paired with the name the error must show, including names with "~" inside
    // folder parts and the marker name VUpgrade.run.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"install X~", "X~"},          {"install good keep~", "keep~"},     {"install good sub/B+tx~", "sub/B+tx~"},
        {"install good a~/b", "a~/b"}, {"install good VUpgrade.run", "VUpgrade.run"},
        {"delete keep~", "keep~"},     {"delete_dir keep~", "keep~"},       {"rename keep keep~", "keep~"},
    };
    for (const auto& [line, shown] : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(line + "\nmessage after\n"), UpgradeScriptEnd::stopped);
        ASSERT_FALSE(gScriptTestLines.empty());
        EXPECT_EQ(gScriptTestLines.back(), "Error: " + shown + ": Invalid file name");
        EXPECT_EQ(flashTree(), before);
    }
}
