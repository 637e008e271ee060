/*
 * Connects the generic package installer to the display. The client forwards printed lines to the
 * upgrade console, deletes nav.db once a file of the map database format is installed, and records
 * coprocessor reboot requests. printUpgradeConsole keeps the console's next-line position from one
 * call to the next.
 */
#include "setup_pages/upgrade_installer.h"

#include "base/test_hooks.h"
#include "host/files.h"
#include "host/text.h"
#include "setup_pages/upgrade_console.h"

#include <string>

UpgradeStatus gUpgradeStatus;

namespace {

class ApplicationUpgradeClient final : public UpgradePackageClient {
public:
    ApplicationUpgradeClient(UpgradeConsole* console, int* rebootCoprocessor)
        : console_(console), rebootCoprocessor_(rebootCoprocessor)
    {
    }
    void print(std::string_view line) override { printUpgradeConsole(console_, host::widen(line)); }
    // nav.db goes only once the file of the other database format has been installed whole.
    void fileInstalled(std::string_view name) override
    {
        const std::wstring wide = host::widen(name);
        if (host::equalNoCase(wide, L"Coord.idx") || host::equalNoCase(wide, L"ID.idx") ||
            host::equalNoCase(wide, L"Map.dat"))
            host::deleteFile(L"\\FlashFX Disk\\nav.db");
    }
    // A null pointer drops the request.
    void rebootCoprocessorRequested() override
    {
        if (rebootCoprocessor_) *rebootCoprocessor_ = 1;
    }

private:
    UpgradeConsole* console_;
    int* rebootCoprocessor_;
};

}  // namespace

void printUpgradeConsole(UpgradeConsole* console, std::wstring_view text)
{
    // Tracing happens before the console check, so lines are traced even when there is no console.
    if (test_hooks_detail::callTrace.load(std::memory_order_relaxed))
        traceCall("console: " + host::narrow(text));
    if (!console || !console->dc) return;
    // The y is loaded, advanced by drawConsoleLine and stored back, so the next call starts below
    // this line or at the top after a clear.
    int y = console->nextLineY.load(std::memory_order_relaxed);
    drawConsoleLine(*console->dc, text, y);
    console->nextLineY.store(y, std::memory_order_relaxed);
}

int installUpgradePackage(UpgradeStatus& status, host::File& file, UpgradeConsole* console, int* rebootCoprocessor)
{
    ApplicationUpgradeClient client(console, rebootCoprocessor);
    return runUpgradePackage(status, file, client);
}
