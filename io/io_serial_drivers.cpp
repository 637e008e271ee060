/*
 * Connects serial device codes to the io drivers that take a port as reader or writer. Each
 * adapter reads its driver's global once, with an acquire load for the atomic ones and a plain
 * read for gSerialMux, gPicProgrammer and gCoGuardianLink. It does nothing when that global is
 * null, so offering or withdrawing a port while a driver does not exist has no effect.
 * ioSerialDrivers returns the table that pairs each code with these adapters.
 */
#include "io/io_serial_drivers.h"

#include "host/memory_order.h"
#include "io/arinc.h"
#include "io/analog_input_board.h"
#include "io/autopilot_gps_writer.h"
#include "io/co_guardian_link.h"
#include "io/key_panel.h"
#include "io/pic_controller.h"
#include "io/pic_programmer.h"
#include "io/serial_mux.h"

namespace {

// The device code is ignored, so the one key panel serves whichever row names it; attachReader
// first detaches any earlier port.
void attachKeyPanel(SerialDeviceCode, SerialPort* port)
{
    if (KeyPanel* panel = gKeyPanel.load(kAcquire)) panel->attachReader(port);
}
void detachKeyPanel(SerialDeviceCode)
{
    if (KeyPanel* panel = gKeyPanel.load(kAcquire)) panel->detachReader();
}

void attachAnalogBoard(SerialDeviceCode, SerialPort* port)
{
    if (AnalogInputBoard* board = gAnalogInputBoard.load(kAcquire)) board->attachReader(port);
}
void detachAnalogBoard(SerialDeviceCode)
{
    if (AnalogInputBoard* board = gAnalogInputBoard.load(kAcquire)) board->detachReader();
}

void attachMuxInput(SerialDeviceCode, SerialPort* port)
{
    // Code 7 has both sides, so the mux gets its reader here and its writer through
    // attachMuxOutput, as two separate calls.
    if (SerialMux* mux = gSerialMux) mux->attachReader(port);
}
void detachMuxInput(SerialDeviceCode)
{
    if (SerialMux* mux = gSerialMux) mux->detachReader();
}
void attachMuxOutput(SerialDeviceCode, SerialPort* port)
{
    if (SerialMux* mux = gSerialMux) mux->attachWriter(port);
}
void detachMuxOutput(SerialDeviceCode)
{
    if (SerialMux* mux = gSerialMux) mux->detachWriter();
}

void attachPicInput(SerialDeviceCode, SerialPort* port)
{
    if (PicController* pic = gPicController.load(kAcquire)) pic->attachReader(port);
}
void detachPicInput(SerialDeviceCode)
{
    if (PicController* pic = gPicController.load(kAcquire)) pic->detachReader();
}
void attachPicOutput(SerialDeviceCode, SerialPort* port)
{
    if (PicController* pic = gPicController.load(kAcquire)) pic->attachWriter(port);
}
void detachPicOutput(SerialDeviceCode)
{
    if (PicController* pic = gPicController.load(kAcquire)) pic->detachWriter();
}

void attachProgrammer(SerialDeviceCode, SerialPort* port)
{
    if (PicProgrammer* programmer = gPicProgrammer) programmer->attachReader(port);
}
void detachProgrammer(SerialDeviceCode)
{
    if (PicProgrammer* programmer = gPicProgrammer) programmer->detachReader();
}

void attachArincInput(SerialDeviceCode, SerialPort* port)
{
    if (ARINC* arinc = gArinc.load(kAcquire)) arinc->attachReader(port);
}
void detachArincInput(SerialDeviceCode)
{
    if (ARINC* arinc = gArinc.load(kAcquire)) arinc->detachReader();
}
void attachArincOutput(SerialDeviceCode, SerialPort* port)
{
    if (ARINC* arinc = gArinc.load(kAcquire)) arinc->attachWriter(port);
}
void detachArincOutput(SerialDeviceCode)
{
    if (ARINC* arinc = gArinc.load(kAcquire)) arinc->detachWriter();
}
void attachCoGuardianInput(SerialDeviceCode, SerialPort* port)
{
    if (CoGuardianLink* link = gCoGuardianLink) link->attachReader(port);
}
void detachCoGuardianInput(SerialDeviceCode)
{
    if (CoGuardianLink* link = gCoGuardianLink) link->detachReader();
}
void attachCoGuardianOutput(SerialDeviceCode, SerialPort* port)
{
    if (CoGuardianLink* link = gCoGuardianLink) link->attachWriter(port);
}
void detachCoGuardianOutput(SerialDeviceCode)
{
    if (CoGuardianLink* link = gCoGuardianLink) link->detachWriter();
}
// Both GPS codes share this adapter, so it passes the device code on as an int; the detach takes
// no code.
void attachAutopilotGps(SerialDeviceCode code, SerialPort* port) { attachAutopilotGpsOutput(static_cast<int>(code), port); }
void detachAutopilotGps(SerialDeviceCode) { detachAutopilotGpsOutput(); }

// Each code appears once. The input-only codes 4, 8 and 10 leave the output pair null, the GPS
// codes 5 and 27 leave the input pair null, and the other rows fill both sides.
constexpr SerialDriverRow kRows[] = {
    // code  input attach, detach             output attach, detach
    {4, attachKeyPanel, detachKeyPanel, nullptr, nullptr},
    {5, nullptr, nullptr, attachAutopilotGps, detachAutopilotGps},
    {7, attachMuxInput, detachMuxInput, attachMuxOutput, detachMuxOutput},
    {8, attachAnalogBoard, detachAnalogBoard, nullptr, nullptr},
    {9, attachPicInput, detachPicInput, attachPicOutput, detachPicOutput},
    {10, attachProgrammer, detachProgrammer, nullptr, nullptr},
    {20, attachArincInput, detachArincInput, attachArincOutput, detachArincOutput},
    {27, nullptr, nullptr, attachAutopilotGps, detachAutopilotGps},
    {35, attachCoGuardianInput, detachCoGuardianInput, attachCoGuardianOutput, detachCoGuardianOutput},
};

}  // namespace

// kRows has static storage, so the returned rows stay valid for the whole run.
SerialDriverRows ioSerialDrivers() { return kRows; }
