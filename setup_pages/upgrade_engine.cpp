/*
 * Carries out a USB upgrade on its own thread. startUpgrade creates the console, starts
 * runUpgradeThread and publishes the console in gUpgradeConsole. The thread's body waits for the
 * drive, takes the map render lock and stops the database manager, then either installs the
 * package or runs the script through runUpgradeScript. Each script command checks its names with
 * isSafeVolumeName before the file helpers touch a volume, and a failed install step records its
 * text in gInstallError for the script to print. finish runs after every body, restoring the menu
 * mode and waiting on the console's semaphore before freeing the console.
 */
#include "setup_pages/upgrade_engine.h"

#include "base/back_buffer.h"
#include "base/page_id.h"
#include "base/persist/shared_file_buffer.h"
#include "base/storage_volumes.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "common/checksum_file.h"
#include "common/file_checksum.h"
#include "common/upgrade_package.h"
#include "host/draw_context.h"
#include "host/files.h"
#include "host/process.h"
#include "host/text.h"
#include "host/thread.h"
#include "host/time.h"
#include "io/pic_controller.h"
#include "map/map_renderer.h"
#include "menus/menu_engine.h"
#include "navdb/database_manager.h"
#include "setup_pages/maintenance_pages.h"
#include "setup_pages/upgrade_console.h"
#include "setup_pages/upgrade_installer.h"

#include <cstring>

// Points to one of the static literals set by setInstallError. It is null until the first failure
// and a later success never resets it, so it is read only right after a call returned false.
std::atomic<const wchar_t*> gInstallError{nullptr};

namespace {

// Every install, delete and rename target is built under this volume, and runUpgradeScript passes
// it as the install folder.
constexpr std::wstring_view kUpgradeInstallVolume = L"\\FlashFX Disk";

void setInstallError(const wchar_t* text) { gInstallError.store(text, std::memory_order_relaxed); }

void printLine(UpgradeConsole* console, const std::wstring& text) { printUpgradeConsole(console, text); }

std::wstring wide(std::string_view s) { return host::widen(s); }

// Compares the whole name without regard to case, so a name with a folder in front of it does not
// match.
bool isMapDatabaseFile(std::string_view name)
{
    const std::wstring w = wide(name);
    return host::equalNoCase(w, L"Coord.idx") || host::equalNoCase(w, L"ID.idx") || host::equalNoCase(w, L"Map.dat");
}

// Treats a failed delete as success when the last error says the file or its path is not there, so
// something already gone counts as removed. It must be called directly after the delete, before
// another call can change the last error.
bool deletedOrMissing(bool deleted)
{
    if (deleted) return true;
    const std::uint32_t e = host::lastError();
    return e == host::err::fileNotFound || e == host::err::pathNotFound;
}

}  // namespace

// Walks the line once. It skips spaces, then reads either a quoted token with its quotes dropped
// or a bare token ending at a space, CR, LF or NUL. It stops at the end of the line or after
// kUpgradeScriptMaxTokens tokens, and any further tokens are dropped without notice. Slots past
// the returned count keep the text of earlier lines. Example: `  install "a b.txt" c` gives 3
// tokens: install, a b.txt and c.
std::size_t tokenizeUpgradeScriptLine(std::string_view line, std::array<std::string, kUpgradeScriptMaxTokens>& tokens)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    // A comment marker counts only as the first non-space character; a "#" later in the line is
    // part of a token.
    if (i >= line.size() || line[i] == '#' || line[i] == ';') return 0;
    std::size_t count = 0;
    while (count < kUpgradeScriptMaxTokens) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size() || line[i] == '\r' || line[i] == '\n' || line[i] == '\0') break;
        if (line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            std::size_t end = close == std::string_view::npos ? line.size() : close;
            // An empty pair of quotes gives an empty token. An unclosed quote takes everything to
            // the end of the string.
            tokens[count++] = std::string(line.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            // The explicit length 4 keeps the NUL in the set. Built from the literal alone, the
            // view would end at that NUL and hold only three characters.
            std::size_t end = line.find_first_of(std::string_view(" \r\n\0", 4), i);
            if (end == std::string_view::npos) end = line.size();
            tokens[count++] = std::string(line.substr(i, end - i));
            i = end;
        }
    }
    return count;
}

bool installFromUsb(std::wstring_view usbFolder, std::string_view name) { return installFromUsbAs(usbFolder, name, name); }

// Checks the source file, its checksum file and its integrity before touching the install volume,
// so every early failure leaves the target as it was. Each failure sets gInstallError and returns
// false.
bool installFromUsbAs(std::wstring_view usbFolder, std::string_view name, std::string_view dest)
{
    const std::wstring source = volumeFilePath(usbFolder, name);
    const std::wstring sourceChecksum = volumeChecksumPath(usbFolder, name);
    if (!host::fileInfo(source)) return setInstallError(L"File missing"), false;
    if (!host::fileInfo(sourceChecksum)) return setInstallError(L"CHECKSUM file missing"), false;
    if (!verifyFileOnVolume(usbFolder, name)) return setInstallError(L"Integrity check failed"), false;
    const std::wstring target = volumeFilePath(kUpgradeInstallVolume, dest);
    const std::wstring targetChecksum = volumeChecksumPath(kUpgradeInstallVolume, dest);
    createParentFolders(target);
    createParentFolders(targetChecksum);
    // The copy goes beside the target and replaces it only once it matches the drive's checksum
    // file, so a failed copy leaves the installed pair as it was.
    const std::wstring temporary = target + L"~";
    // Clears the read-only flag so that a temporary left by an earlier attempt can be deleted
    // before the copy.
    host::setReadOnly(temporary, false);
    host::deleteFile(temporary);
    bool copied = host::copyFile(source, temporary, false);
    if (copied) {
        host::setReadOnly(temporary, false);
        // The checksum is computed over the copy itself, so a copy damaged on the way fails here
        // even though the source passed verifyFileOnVolume.
        FileChecksum sum(temporary);
        copied = sum.isValid() && sum.matchesChecksumFile(sourceChecksum) && replaceWithProvenFile(temporary, target);
    }
    if (!copied) {
        host::setReadOnly(temporary, false);
        host::deleteFile(temporary);
        return setInstallError(L"Copy failed"), false;
    }
    // The checksum file goes second, through its own temporary. If this step fails, the new data
    // file is already in place beside the old checksum file.
    const std::wstring checksumTemporary = targetChecksum + L"~";
    host::setReadOnly(checksumTemporary, false);
    host::deleteFile(checksumTemporary);
    bool checksumCopied = host::copyFile(sourceChecksum, checksumTemporary, false);
    if (checksumCopied) {
        host::setReadOnly(checksumTemporary, false);
        checksumCopied = replaceWithProvenFile(checksumTemporary, targetChecksum);
    }
    if (!checksumCopied) {
        host::deleteFile(checksumTemporary);
        return setInstallError(L"Checksum copy failed"), false;
    }
    return true;
}

// Removes the checksum file first and ignores the result. Only the data file's deletion decides
// the return, and a data file that is already missing counts as deleted.
bool deleteInstalledFile(std::wstring_view installFolder, std::string_view name)
{
    const std::wstring path = volumeFilePath(installFolder, name);
    const std::wstring checksum = volumeChecksumPath(installFolder, name);
    host::setReadOnly(path, false);
    host::setReadOnly(checksum, false);
    host::deleteFile(checksum);
    return deletedOrMissing(host::deleteFile(path));
}

// Always returns true because removeDirectoryTree's results are not used, so a script's delete_dir
// never reports a failure.
bool deleteInstalledFolder(std::wstring_view installFolder, std::string_view name)
{
    const std::wstring path = volumeFilePath(installFolder, name);
    const std::wstring checksum = volumeChecksumPath(installFolder, name);
    host::setReadOnly(path, false);
    host::setReadOnly(checksum, false);
    removeDirectoryTree(path);
    removeDirectoryTree(checksum);
    return true;
}

// Starts the program only after its checksum is verified on the drive. True means the process was
// started, not that it finished or succeeded.
bool runFromUsb(std::wstring_view usbFolder, std::string_view name)
{
    if (!verifyFileOnVolume(usbFolder, name)) return false;
    return host::Process::start(volumeFilePath(usbFolder, name)) != nullptr;
}

// Verifies oldName on the drive, then moves the installed file and its checksum file on the
// install volume. The data file moves first, so if the checksum move fails the data file already
// has its new name.
bool renameInstalledFile(std::wstring_view usbFolder, std::string_view oldName, std::string_view newName)
{
    if (!verifyFileOnVolume(usbFolder, oldName)) return false;
    const std::wstring from = volumeFilePath(kUpgradeInstallVolume, oldName);
    const std::wstring fromChecksum = volumeChecksumPath(kUpgradeInstallVolume, oldName);
    host::setReadOnly(from, false);
    host::setReadOnly(fromChecksum, false);
    if (!host::moveFile(from, volumeFilePath(kUpgradeInstallVolume, newName))) return false;
    return host::moveFile(fromChecksum, volumeChecksumPath(kUpgradeInstallVolume, newName));
}

// Works depth first: each pass lists the folder, recursing into subfolders and deleting files.
// Returns true only when no entry failed and the folder itself is gone or was never there.
bool removeDirectoryTree(std::wstring_view folder)
{
    const std::wstring base(folder);
    bool failed = false;
    // An entry that cannot be deleted is met again on the next listing: a pass that removes nothing
    // ends the loop.
    for (;;) {
        std::vector<host::FileInfo> entries = host::findFiles(base + L"\\*");
        bool met = false;
        bool removedAny = false;
        for (const host::FileInfo& entry : entries) {
            // Skips every name that begins with a dot, which covers "." and "..".
            if (!entry.name.empty() && entry.name.front() == L'.') continue;
            met = true;
            const std::wstring path = base + L"\\" + entry.name;
            bool ok;
            if (entry.directory) {
                ok = removeDirectoryTree(path);
            } else {
                host::setReadOnly(path, false);
                ok = deletedOrMissing(host::deleteFile(path));
            }
            if (ok) removedAny = true;
            else failed = true;
        }
        if (!met || !removedAny) break;
    }
    // Runs even after failures. A folder that still holds entries fails here, and a missing folder
    // counts as removed.
    bool removed = host::removeFolder(base);
    if (!removed) {
        const std::uint32_t e = host::lastError();
        removed = e == host::err::fileNotFound || e == host::err::pathNotFound;
    }
    return !failed && removed;
}

// fgets reads into a 512-byte buffer, so a longer line arrives in pieces and each piece is
// tokenized as a line of its own. Unknown commands, and known commands with too few arguments, are
// skipped without a message. The script returns stopped at the first bad name, failed install,
// failed rename or stop line; failed deletes and runs only print a line and go on.
UpgradeScriptEnd runUpgradeScript(std::FILE* script, std::wstring_view usbFolder, UpgradeConsole* console,
                                  int* rebootCoprocessor)
{
    char line[kUpgradeScriptLineBuffer];
    std::array<std::string, kUpgradeScriptMaxTokens> tokens;
    // Sets and prints the same kind of error line as a failed install, then yields stopped for the
    // caller to return.
    auto invalidName = [&](const std::string& name) {
        setInstallError(L"Invalid file name");
        printLine(console, L"Error: " + wide(name) + L": " + gInstallError.load(std::memory_order_relaxed));
        return UpgradeScriptEnd::stopped;
    };
    while (std::fgets(line, sizeof line, script)) {
        const std::size_t count = tokenizeUpgradeScriptLine(std::string_view(line, std::strlen(line)), tokens);
        if (count == 0) continue;
        // Only the command is lowered; names keep their letter case.
        const std::wstring command = host::toLower(wide(tokens[0]));
        const std::size_t arguments = count - 1;
        if (command == L"install" && arguments >= 1) {
            const std::string& name = tokens[1];
            // Without DEST the file keeps its name, and any arguments after the second are
            // ignored.
            const std::string& dest = arguments >= 2 ? tokens[2] : tokens[1];
            printLine(console, L"Copying " + wide(name) + L" ...");
            // Each name is checked against the volume it is used on: the source against the drive,
            // the destination against the install volume.
            if (!isSafeVolumeName(host::Volume::usb, name)) return invalidName(name);
            if (!isSafeVolumeName(host::Volume::flash, dest)) return invalidName(dest);
            if (!installFromUsbAs(usbFolder, name, dest)) {
                printLine(console, L"Error: " + wide(name) + L": " + gInstallError.load(std::memory_order_relaxed));
                return UpgradeScriptEnd::stopped;
            }
            // nav.db goes only once the file of the other database format is installed and checked.
            if (isMapDatabaseFile(name)) host::deleteFile(L"\\FlashFX Disk\\nav.db");
        } else if (command == L"delete" && arguments >= 1) {
            printLine(console, L"Deleting " + wide(tokens[1]) + L" ...");
            if (!isSafeVolumeName(host::Volume::flash, tokens[1])) return invalidName(tokens[1]);
            if (!deleteInstalledFile(kUpgradeInstallVolume, tokens[1]))
                printLine(console, L"Unable to delete: " + wide(tokens[1]));
        } else if (command == L"delete_dir" && arguments >= 1) {
            printLine(console, L"Deleting " + wide(tokens[1]) + L" ...");
            if (!isSafeVolumeName(host::Volume::flash, tokens[1])) return invalidName(tokens[1]);
            deleteInstalledFolder(kUpgradeInstallVolume, tokens[1]);
        } else if (command == L"run" && arguments >= 1) {
            printLine(console, L"Running " + wide(tokens[1]) + L" ...");
            if (!isSafeVolumeName(host::Volume::usb, tokens[1])) return invalidName(tokens[1]);
            if (!runFromUsb(usbFolder, tokens[1])) printLine(console, L"Unable to run: " + wide(tokens[1]));
        } else if (command == L"rename" && arguments >= 2) {
            printLine(console, L"Renaming " + wide(tokens[1]) + L" to " + wide(tokens[2]) + L" ...");
            // OLD must be a safe name on both volumes, because it is verified on the drive and
            // moved on the install volume.
            if (!isSafeVolumeName(host::Volume::flash, tokens[1]) || !isSafeVolumeName(host::Volume::usb, tokens[1]))
                return invalidName(tokens[1]);
            if (!isSafeVolumeName(host::Volume::flash, tokens[2])) return invalidName(tokens[2]);
            if (!renameInstalledFile(usbFolder, tokens[1], tokens[2])) {
                printLine(console, L"Unable to rename: " + wide(tokens[1]));
                return UpgradeScriptEnd::stopped;
            }
        } else if (command == L"message" && arguments >= 1) {
            printLine(console, wide(tokens[1]));
        } else if (command == L"reboot_pic") {
            // A null rebootCoprocessor is allowed; the request is then dropped.
            if (rebootCoprocessor) *rebootCoprocessor = 1;
        } else if (command == L"stop") {
            // stop prints its optional text and ends the script without the restart.
            if (arguments >= 1) printLine(console, wide(tokens[1]));
            return UpgradeScriptEnd::stopped;
        }
    }
    return UpgradeScriptEnd::completed;
}

namespace {

// The thread's steps; the finish (menu mode, locks, console) is the caller's.
struct UpgradeThreadRun {
    // Owned by this run until finish frees it.
    UpgradeConsole* console;
    // Set only after the mode switch, so finish restores the menu mode only when body changed it.
    bool menuModeChanged = false;
    // Records whether body took the render mutex, since the mutex may be absent or body may return
    // before taking it.
    bool renderLocked = false;
    int rebootCoprocessor = 0;

    void print(const wchar_t* text) { printUpgradeConsole(console, text); }

    // Each early return leaves the unit running. Only a package result of 1 or a completed script
    // reaches the restart.
    void body()
    {
        print(L"Waiting for USB storage device...");
        std::wstring usb;
        // A false result ends the run before the menu mode or any lock is touched.
        if (!waitForUsbDrive(usb, PageId::UpgradeConsole)) return;
        setMenuMode(6);
        menuModeChanged = true;
        print(L"USB storage device detected.");
        host::File package =
            host::File::open(usb + L"\\VUpgrade.dat", host::Access::read, host::Share::read, host::Disposition::openExisting);
        host::StdioFile script;
        // The package comes first: the CHECKSUM folder and Upgrade.dat are needed only when
        // VUpgrade.dat cannot be opened.
        if (!package) {
            auto checksumFolder = host::fileInfo(usb + L"\\CHECKSUM");
            if (!checksumFolder || !checksumFolder->directory) {
                print(L"Missing CHECKSUM directory on USB device.");
                return;
            }
            script.reset(host::openStdio(usb + L"\\Upgrade.dat", "rb"));
            if (!script) {
                print(L"Upgrade data (Upgrade.dat) not found.");
                return;
            }
        }
        // Once taken, the render lock stays held for the rest of body, the restart wait included,
        // and is released in finish.
        if (host::Mutex* render = gMapRenderer.renderMutex.get()) {
            render->lock();
            renderLocked = true;
        }
        const char* date = gNavDatabaseDate.load(std::memory_order_acquire);
        // A database that failed to load, shown by a negative status or the date text "ERROR",
        // gets no waiting message; stopDatabaseManager runs either way.
        const bool navFailed = gNavDatabaseStatus.load(std::memory_order_acquire) < 0 ||
                               (date && std::strcmp(date, "ERROR") == 0);
        if (!navFailed) print(L"Waiting for MAP data to finish loading...");
        stopDatabaseManager();
        host::deleteFile(L"\\FlashFX Disk\\AHRS.LOG");
        host::deleteFile(L"\\FlashFX Disk\\AHRS2.LOG");
        if (package) {
            // Only 1 counts as success; any other result ends the run without a restart.
            const int result = installUpgradePackage(gUpgradeStatus, package, console, &rebootCoprocessor);
            package.close();
            if (result != 1) return;
        } else {
            const UpgradeScriptEnd end = runUpgradeScript(script.get(), usb, console, &rebootCoprocessor);
            script.reset();
            if (end != UpgradeScriptEnd::completed) return;
        }
        print(L"Upgrade complete.");
        print(L"Rebooting in 5 seconds.");
        // The shared file buffer stays locked through the restart attempt. It is unlocked only if
        // the process is still running 5 s after RESTART.EXE was started.
        gSharedFileBuffer.lock();
        host::sleep(5000);
        print(L"Reboot now.");
        // The coprocessor gets its load command only when the package or script asked for it and a
        // controller exists.
        if (rebootCoprocessor)
            if (PicController* pic = gPicController.load(std::memory_order_acquire)) pic->sendLoadCommand();
        host::Process::start(L"\\WINDOWS\\RESTART.EXE");
        host::sleep(5000);
        print(L"Reboot failed.");
        gSharedFileBuffer.unlock();
    }

    // After a fault the guard has released the render lock already (host::Mutex registers its takes).
    void finish(bool afterFault)
    {
        // Runs after every body, finished or faulted, so it relies only on the flags to know what
        // body changed.
        if (menuModeChanged) setMenuMode(0);
        if (renderLocked && !afterFault) gMapRenderer.renderMutex->unlock();
        // Blocks until the semaphore is released, which happens when another page is shown; only
        // then may the console be destroyed.
        console->semaphore.wait(host::kInfinite);
        traceCall("destroyUpgradeConsole");
        destroyUpgradeConsole(console);
    }
};

}  // namespace

// Always returns 0; the outcome shows only on the console and in whether the unit restarts.
int runUpgradeThread(UpgradeConsole* console)
{
    UpgradeThreadRun run{console};
    // A fault is written with the thread's regions; the console is still freed once the pilot has
    // left the page, so it never outlives the thread.
    const bool ok = runGuardedRegion(kUpgradeThreadRegionFirst, kUpgradeThreadRegionLast, [&] { run.body(); });
    run.finish(!ok);
    return 0;
}

// Releases any previous console first so that its thread can free it, then marks the page before
// building the new console. If the console cannot be created, the error is drawn straight into dc.
// If the thread cannot start, the message goes to the console, the console is copied into dc and
// then freed here, since no thread owns it.
void startUpgrade(host::DrawContext& dc)
{
    if (UpgradeConsole* old = gUpgradeConsole.exchange(nullptr, std::memory_order_acq_rel)) old->semaphore.release();
    gCurrentPage.store(PageId::UpgradeConsole, std::memory_order_release);
    UpgradeConsole* console = createUpgradeConsole();
    if (!console) {
        dc.fillArea(host::Rect{0, 0, gBackBuffer.width, gBackBuffer.height}, host::AreaOp::Black);
        int y = 0;
        drawConsoleLine(dc, L"Error: not enough memory/resources", y);
        return;
    }
    printUpgradeConsole(console, L"Starting upgrade thread...");
    host::Thread thread;
    // The lambda captures the console pointer by value; once the thread has started, the thread
    // owns the console and only then is it published.
    if (threadStartAllowed("Upgrade") && thread.start("Upgrade", [console] { runUpgradeThread(console); })) {
        gUpgradeConsole.store(console, std::memory_order_release);
        return;
    }
    printUpgradeConsole(console, L"Error: unable to start upgrade thread");
    // Copies the whole console picture into dc so the error line stays visible after the console
    // is freed.
    dc.copyFrom(0, 0, gBackBuffer.width, gBackBuffer.height, *console->bitmap, 0, 0);
    destroyUpgradeConsole(console);
}
