#include "boot/boot_window.h"

#include "boot/boot_config.h"
#include "boot/boot_sequence.h"
#include "boot/boot_state.h"
#include "boot/started_program.h"
#include "host/draw_context.h"
#include "host/font.h"
#include "host/picture.h"
#include "host/record.h"
#include "host/system.h"
#include "host/text.h"
#include "host/thread.h"
#include "host/window.h"

#include <optional>
#include <string>

namespace kelvo {
namespace {

// How long the close path waits for the boot thread and then for the started program to end.
constexpr std::uint32_t kCloseWaitMs = 10000;

struct BootProgram {
    BootInstance instance = 0;
    std::optional<host::WindowClass> windowClass;
    std::unique_ptr<host::Window> window;
    host::Thread bootThread;
};

BootProgram& bootProgram()
{
    static BootProgram program;
    return program;
}

void paintWindow(host::Window& window)
{
    host::PictureRef screen = host::Picture::makeRgb32(400, 240);
    if (!screen) return;
    paintBootScreen(*screen);
    window.present(screen->view());
}

// The boot program's own run ends (run limit, or the window closed): the boot thread stops, and
// the program it started is ended and waited for, so that no process is left behind.
void closeBootProgram(host::Window& window)
{
    host::record("boot", "closing: ending the started program");
    requestBootStop();
    bootProgram().bootThread.wait(kCloseWaitMs);
    if (!gStartedProgram.endAndWait(kCloseWaitMs)) host::record("boot", "the started program did not end");
    window.sendDestroy();
}

}  // namespace

void adjustMemoryDivision()
{
    const host::MemoryDivision division = host::memoryDivision();
    if (division.storagePages != 0 && division.storagePages < BootConfig::kLeastStoragePages)
        host::setStoragePages(BootConfig::kLeastStoragePages);
}

void paintBootScreen(host::Picture& screen)
{
    host::DrawContext dc(std::shared_ptr<host::Picture>(&screen, [](host::Picture*) {}));
    host::Rect all{0, 0, screen.width(), screen.height()};
    dc.fillSolid(all, host::rgb(0, 0, 0));
    const BootState state = gBootState.load();
    if (static_cast<std::uint32_t>(state) > static_cast<std::uint32_t>(BootState::WatchdogActive)) return;
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextInRect(bootStateText(state), all, host::dt::kLeft | host::dt::kTop | host::dt::kNoPrefix);
}

int registerBootWindowClass(BootInstance instance, std::wstring_view className)
{
    BootProgram& program = bootProgram();
    program.instance = instance;
    host::WindowClass cls;
    // The host window's title names it; the class name is the platform's key only.
    (void)className;
    cls.title = "Kelvo";
    cls.background = host::toPixel32(host::rgb(0, 0, 0));
    cls.onCreate = [](host::Window&) { return true; };
    cls.onPaint = [](host::Window& window, bool) { paintWindow(window); };
    cls.onClose = [](host::Window& window) { closeBootProgram(window); };
    cls.onDestroy = [](host::Window& window) { window.quit(0); };
    // The input script is for the display program, which the boot program hands it on to.
    cls.takesInputScript = false;
    program.windowClass = std::move(cls);
    return 1;
}

int createBootWindow(BootInstance instance, int /*showCommand*/)
{
    BootProgram& program = bootProgram();
    program.instance = instance;
    if (!program.windowClass) return 0;
    std::string error;
    program.window = host::Window::create(*program.windowClass, error);
    if (!program.window) {
        host::record("boot", "window: " + error);
        return 0;
    }
    host::Window* window = program.window.get();
    gBootWindow.store(window);
    window->invalidate(true);
    // The boot thread's start is not checked, and it is never waited on but at the close.
    program.bootThread.start("Kelvo boot", [window] { runBootSequence(window); });
    return 1;
}

int WinMain(BootInstance instance, BootInstance /*previousInstance*/, std::wstring_view /*commandLine*/, int showCommand)
{
    adjustMemoryDivision();
    if (!registerBootWindowClass(instance, L"KELVO")) return 0;
    if (!createBootWindow(instance, showCommand)) return 0;
    BootProgram& program = bootProgram();
    const int code = program.window->run();
    // The boot thread has returned already unless the loop ended otherwise; it stops now.
    requestBootStop();
    program.bootThread.wait(kCloseWaitMs);
    gBootState.store(BootState::Ended);
    gBootWindow.store(nullptr);
    return code;
}

}  // namespace kelvo
