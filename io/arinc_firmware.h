#pragma once
// The ARINC module's firmware loader and its output loop test (the ARINC methods themselves are
// declared in io/arinc.h and defined in io/arinc_firmware.cpp).
//
// A load: the maintenance action "Load ARINC Software" calls startArincLoad, whose worker reads
// "\FlashFX Disk\ARINC.HEX" after checking it against its checksum file and sends the module the
// command "load". The module restarts into its boot loader, which announces itself with "B", "L"
// on channel 6; the reader answers with the raw start byte 0x16, the boot loader acknowledges
// with 6, and the reader then sends the image line by line, each line acknowledged with the raw
// byte 6 (24 aborts). gArincFirmwareState tells the maintenance page what happens:
//   14 preparing -> (13 reading the file) -> 11 -> 3 sending -> 5 success, 4 no answer, 9 aborted,
//   then 0 after 3 s; 6, 7, 8 file failures and 15 no boot loader stay until the next start.
// While a load is under way (isArincFirmwareLoadRunning) the writer sends no labels and port-11
// writes are dropped; a failed attempt at rest does not silence them.
//
// The loop test sends a walking-bit word through the module's transmitter and counts it as it
// comes back on the receivers ("T:%d Ch1:%d Ch2:%d").

#include <atomic>
#include <cstddef>
#include <cstdint>

class SerialPort;

// The share of the image sent (0..1); the maintenance page shows it in state 3.
extern std::atomic<float> gArincFirmwareProgress;
// The loop test's words sent and the matches per receiver.
extern std::atomic<std::uint32_t> gArincLoopTestSent;
extern std::atomic<std::uint32_t> gArincLoopTestMatches[2];

inline constexpr wchar_t kArincFirmwarePath[] = L"\\FlashFX Disk\\ARINC.HEX";
inline constexpr wchar_t kArincFirmwareChecksumPath[] = L"\\FlashFX Disk\\CHECKSUM\\ARINC.HEX";

// The page text of a state ("" for a number that is no state); state 3's text is a format that
// takes the progress in percent ("%.1f%%").
const char* arincFirmwareStateText(int state);
// The text of the current state, state 3 with the progress filled in.
void formatArincFirmwareState(char* out, std::size_t size);
// "T:%d Ch1:%d Ch2:%d" with the loop test's counters.
void formatArincLoopTest(char* out, std::size_t size);

// The "Load ARINC Software" start: ignored (false) while a load is under way or the previous
// start's worker still runs; otherwise sets state 14 and starts the worker "ARINC load", which
// loads the image, sends "load" and waits up to 5000 ms for the boot loader (state 15 when none
// answers). Pauses follow the layer clock.
bool startArincLoad();
// True while the worker runs.
bool isArincLoadWorkerRunning();
// Cuts the worker's wait for the boot loader short and waits for it to end (shut-down; tests).
void stopArincLoadWorker();

// ---- the image as the boot loader takes it ----

// One line of the image from `pos`: the content up to the first CR, LF or NUL, then the run of
// CR, LF and NUL bytes after it. The line is sent as its content followed by the CR and LF bytes
// of that run (a NUL ends a line and is dropped). The next line starts at `end`.
struct ArincFirmwareLine {
    std::uint32_t contentLength = 0;
    std::uint32_t end = 0;
};
ArincFirmwareLine nextArincFirmwareLine(const std::uint8_t* image, std::uint32_t length, std::uint32_t pos);

// The boot loader's bytes on the raw link.
inline constexpr std::uint8_t kArincBootAck = 6;
inline constexpr std::uint8_t kArincBootAbort = 24;
inline constexpr std::uint8_t kArincBootGiveUp = 0x15;
inline constexpr std::uint32_t kArincBootAnswerMs = 3000;

// Sends the image line by line on `out`, waiting up to 3000 ms after each line for the boot
// loader's answer read byte by byte from `in` (6 accepts, 24 aborts, others are ignored). A line
// left unanswered before the end record (":00000001FF") has been sent ends the transfer with
// three 0x15 bytes; after it, silence counts as acceptance. Updates gArincFirmwareProgress.
// Returns the final state: 5 sent, 4 no answer, 9 aborted (also when `keepGoing` turns 0). `in`'s
// read time-out is restored at the end.
int sendArincFirmwareLines(SerialPort* in, SerialPort& out, const std::uint8_t* image, std::uint32_t length,
                           const std::atomic<int>* keepGoing = nullptr);
