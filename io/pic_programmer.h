#pragma once
// The co-processor firmware programmer on the co-processor's boot channel ("PIC Boot",
// multiplexer channel 7, device code 10).
//
// Once per start of the application, when the router binds the boot channel, the programmer's
// thread listens for the boot loader for 1000 ms (on the layer's tick). When the boot loader
// announces itself ('B' then 'L') and a sound program file is found (SerialMux::loadPicImage), it
// sends the boot request (0x16 on the raw link) and listens again for 1000 ms; the boot loader's
// 0x06 starts the download (SerialMux::downloadPicFirmware). Then the thread asks the router to
// bind every other driver (gSerialRebindRequest) with the loader state back at 0. A fault in the
// thread is logged and ends it the same way.
//
// States (gPicFirmwareState) and the loader screen's texts: picLoaderStateText. Every failure
// leaves its text on the screen for 3000 ms (a layer sleep, so the manual clock drives it).
#include "base/serial_port.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>

namespace host { class DrawContext; }

// The loader's state; the Boot page shows the loader screen while it is not 0.
extern std::atomic<int> gPicFirmwareState;
// How long a failure's text stays on the loader screen (a layer sleep).
inline constexpr std::uint32_t kShowStateMs = 3000;
// Fraction 0..1 of the program image sent.
extern std::atomic<float> gPicFirmwareProgress;
// Sets the loader's state; a test's call trace sees each one as "picFirmwareState N".
void setPicFirmwareState(int state);

class PicProgrammer {
public:
    PicProgrammer() = default;
    virtual ~PicProgrammer();  // detaches both sides
    PicProgrammer(const PicProgrammer&) = delete;
    PicProgrammer& operator=(const PicProgrammer&) = delete;

    // Detaches a previous input; when the port's input starts, keeps it and starts the
    // programmer thread at priority 0 (it registers no watchdog client).
    void attachReader(SerialPort* port);
    // Clears the running flag, waits for the thread, stops and forgets the input.
    void detachReader();
    // The output side is never bound by the router; stops and forgets one.
    void attachWriter(SerialPort* port);
    void detachWriter();

    bool running() const { return running_.load(std::memory_order_acquire); }
    // Listening windows that have ended (for tests).
    int completedRuns() const { return completedRuns_.load(std::memory_order_acquire); }

private:
    void run();
    void listen();
    void finish();

    std::atomic<bool> running_{false};
    host::Thread thread_;
    SerialPort* input_ = nullptr;
    SerialPort* output_ = nullptr;
    std::atomic<int> completedRuns_{0};
};

extern PicProgrammer* gPicProgrammer;

void createPicProgrammer();
void destroyPicProgrammer();
// The loader screen: black, and the text of the current state at the top left in font 0.
void drawPicLoaderScreen(host::DrawContext& dc);
// The text the loader screen shows for a state ("" for an unknown state).
const wchar_t* picLoaderStateText(int state);
