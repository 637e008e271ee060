/*
 * Runs the listener for the co-processor's boot loader and draws its progress. attachReader starts
 * input on a port, then a time-critical thread that runs listen inside a guarded region and then
 * finish. listen waits for the two-byte announcement "BL", then asks the serial multiplexer to
 * load the image and send the boot request. When the loader then sends its ready byte, listen asks
 * the multiplexer to download the firmware. Progress goes through gPicFirmwareState and
 * gPicFirmwareProgress, which drawPicLoaderScreen reads.
 */
#include "io/pic_programmer.h"

#include "base/back_buffer.h"
#include "base/gdi_resources.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/time.h"
#include "io/serial_mux.h"
#include "io/serial_ports.h"

#include <iterator>
#include <string_view>

// 0 while no reload runs. It indexes picLoaderStateText and the trace names.
std::atomic<int> gPicFirmwareState{0};
// A fraction, shown multiplied by 100 while the state is 3.
std::atomic<float> gPicFirmwareProgress{0.0f};
PicProgrammer* gPicProgrammer = nullptr;

namespace {
constexpr std::uint32_t kListenMs = 1000;
constexpr std::uint8_t kAnnounceFirst = 'B';
constexpr std::uint8_t kAnnounceSecond = 'L';
constexpr std::uint8_t kReady = 0x06;

constexpr std::string_view kStateTraceNames[] = {
    "picFirmwareState 0",  "picFirmwareState 1",  "picFirmwareState 2",  "picFirmwareState 3",
    "picFirmwareState 4",  "picFirmwareState 5",  "picFirmwareState 6",  "picFirmwareState 7",
    "picFirmwareState 8",  "picFirmwareState 9",  "picFirmwareState 10", "picFirmwareState 11",
    "picFirmwareState 12", "picFirmwareState 13",
};
}  // namespace

// The state is stored before it is traced; a value outside 0..13 is stored but not traced.
void setPicFirmwareState(int state)
{
    gPicFirmwareState.store(state, std::memory_order_release);
    if (state >= 0 && state < static_cast<int>(std::size(kStateTraceNames)))
        traceCall(kStateTraceNames[static_cast<std::size_t>(state)]);
}

PicProgrammer::~PicProgrammer()
{
    detachReader();
    detachWriter();
}

// input_ and running_ are set before the thread starts because listen reads both at once. If the
// thread cannot start, all three steps are undone.
void PicProgrammer::attachReader(SerialPort* port)
{
    detachReader();
    if (!port || !port->startInput()) return;
    input_ = port;
    running_.store(true, std::memory_order_release);
    if (!thread_.start("PicProgrammer", [this] { run(); }, host::kPriorityTimeCritical)) {
        running_.store(false, std::memory_order_release);
        port->stopInput();
        input_ = nullptr;
    }
}

void PicProgrammer::detachReader()
{
    // Cleared first so that listen's loop ends after its current read. Input is stopped only after
    // the join, so the port stays open while the thread reads it.
    running_.store(false, std::memory_order_release);
    if (thread_.started()) {
        thread_.wait();
        thread_.close();
    }
    if (input_) {
        input_->stopInput();
        input_ = nullptr;
    }
}

void PicProgrammer::attachWriter(SerialPort* port)
{
    detachWriter();
    if (port && port->startOutput()) output_ = port;
}

void PicProgrammer::detachWriter()
{
    if (output_) {
        output_->stopOutput();
        output_ = nullptr;
    }
}

void PicProgrammer::run()
{
    runGuardedRegion(1, 4, [this] { listen(); }, [] {});
    finish();
}

// Listens on the boot channel until 1000 ms have passed since the start (or the router detaches
// the programmer); the boot loader's announcement restarts the window. Each read waits up to the
// channel's read time-out.
void PicProgrammer::listen()
{
    SerialMux* mux = gSerialMux;
    host::Tick start = host::tick();
    // Phase 1 means 'B' was the last byte seen. The byte after it ends the phase whatever it is,
    // and only an 'L' completes the announcement.
    int phase = 0;
    int imagesLoaded = 0;
    input_->flush();
    traceCall("PicProgrammer::listen");
    while (running_.load(std::memory_order_acquire) && host::ageMs(host::tick(), start) < kListenMs) {
        std::uint8_t byte = 0;
        std::uint32_t count = 0;
        // A failed read ends listening. A read that returns no byte only rechecks the time window.
        if (!input_->read(&byte, 1, count)) break;
        if (count == 0) continue;
        if (phase == 0) {
            if (byte == kAnnounceFirst) {
                phase = 1;
            } else if (byte == kReady && imagesLoaded > 0) {
                if (mux) mux->downloadPicFirmware();
                input_->flush();
                imagesLoaded = 0;
            }
            continue;
        }
        phase = 0;
        if (byte != kAnnounceSecond) continue;
        setPicFirmwareState(1);
        if (mux && mux->loadPicImage()) {
            ++imagesLoaded;
            input_->flush();
            mux->sendBootRequest();
        }
        // The window restarts on every announcement, whether the load succeeded or not.
        start = host::tick();
    }
    if (imagesLoaded > 0) {
        setPicFirmwareState(2);  // the boot loader never said it was ready
        // Keeps the failure text on screen before finish clears the state.
        host::sleep(kShowStateMs);
    }
}

// Also after a fault: the other drivers must be bound, or the unit stays on its Boot page. The
// run is over (state cleared, counted) before the frame is asked to bind: the frame thread may
// bind at once, and what it sees then is the finished run.
void PicProgrammer::finish()
{
    setPicFirmwareState(0);
    completedRuns_.fetch_add(1, std::memory_order_acq_rel);
    gSerialRebindRequest.store(1, std::memory_order_release);
}

void createPicProgrammer()
{
    // A second call keeps the existing object.
    if (!gPicProgrammer) gPicProgrammer = new PicProgrammer;
}

void destroyPicProgrammer()
{
    // The destructor detaches both sides, joining the thread before input stops.
    delete gPicProgrammer;
    gPicProgrammer = nullptr;
}

const wchar_t* picLoaderStateText(int state)
{
    static const wchar_t* const texts[] = {
        L"PIC not being reloaded.",
        L"Waiting for PIC synchronization...",
        L"No response to PIC synchronization.",
        L"Sending PIC program... %.1f%%",
        L"PIC ACK/NAK timeout.",
        L"PIC load success.",
        L"PIC program file read failure.",
        L"PIC program file not found.",
        L"PIC program file failed integrity check.",
        L"PIC load error.",
        L"Locking PIC read communication...",
        L"Locking PIC write communication...",
        L"PIC not attached.",
        L"Reading PIC program file...",
    };
    // Any state out of range gives an empty text. Entry 3 holds a format, which
    // drawPicLoaderScreen fills in.
    if (state < 0 || state >= static_cast<int>(std::size(texts))) return L"";
    return texts[state];
}

void drawPicLoaderScreen(host::DrawContext& dc)
{
    // The whole back buffer is cleared to black, and the font is selected only when it exists.
    dc.fillSolid({0, 0, gBackBuffer.width, gBackBuffer.height}, host::rgb(0, 0, 0));
    if (gGdi.fonts[0]) dc.selectFont(gGdi.fonts[0]);
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int state = gPicFirmwareState.load(std::memory_order_acquire);
    std::wstring text = picLoaderStateText(state);
    // With progress 0.425 this shows "Sending PIC program... 42.5%".
    if (state == 3) {
        text = host::format(L"Sending PIC program... %.1f%%",
                            static_cast<double>(gPicFirmwareProgress.load(std::memory_order_relaxed)) * 100.0);
    }
    dc.drawTextAt(0, 0, text);
}
