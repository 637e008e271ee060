#pragma once
// The driver of the on-board I/O co-processor, on its command channel ("PIC Command",
// multiplexer channel 6). Commands (each byte a nibble pair on the link):
//   resync  00 00 00 00                 no reply
//   'B' level                           backlight 0..255, no reply
//   'D' byte1 byte2                     the fourteen discrete output lines, no reply
//   'V'                                 6 BCD bytes: major, minor, month, day, century, year
//   'R'                                 24 bytes: 11 big-endian words and their 16-bit sum
//   0x55 c0 c1 c2 c3                    UART rate codes; 4-byte reply: the UART firmware version
//   "load"                              reset into the boot loader, no reply
// The "PIC" thread refreshes the discrete outputs and the backlight every 500 ms.
//
// Lock order: the discrete block's mutex before the controller lock.
#include "base/serial_port.h"
#include "dulink/analog_dimmer.h"

#include "host/event.h"
#include "host/mutex.h"
#include "host/thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class WatchdogClient;

// The fourteen discrete output lines (0 or 1) and the pulse machines of the three user lines.
struct PicDiscreteBlock {
    host::Mutex mutex;
    std::atomic<std::uint32_t> Warning{0};
    std::atomic<std::uint32_t> A1{0}, A2{0}, A4{0}, B1{0}, B2{0}, B4{0}, C1{0}, C2{0}, C4{0}, D4{0};
    std::atomic<std::uint32_t> User1{0}, User2{0}, User3{0};
    std::atomic<std::uint32_t> pulseState[3] = {0, 0, 0};  // 0..4
    std::atomic<std::uint32_t> pulseLevel[3] = {0, 0, 0};  // level of the pulse; 0 until prepared
    void clear();
};
extern PicDiscreteBlock gPicDiscreteBlock;

// What the "PIC" thread reads from other subsystems. A null entry means that subsystem is not
// present: no alarm, no servo engaged, no level relayed, no analog dimmer. The analog dimmer's
// words and the display link's relayed level (dulink/analog_dimmer.h: none without a link) sit
// below this folder, so their entries start set; the program sets the others at start-up.
struct PicThreadSources {
    int (*alarmOverallState)() = nullptr;              // 0 none, 1 all acknowledged, 2 a new alarm
    bool (*rollServoEngaged)() = nullptr;
    bool (*pitchServoEngaged)() = nullptr;
    // A level received from another display whose dimmer is in control, while it applies.
    bool (*relayedBacklight)(std::uint8_t& level) = &readRelayedBacklight;
    // The analog dimmer: returns true while its flag is set; holding tells whether it still holds
    // control (the hold deadline has not passed) and level its level.
    bool (*analogDimmer)(bool& holding, std::uint8_t& level) = &readAnalogDimmer;
};
extern PicThreadSources gPicThreadSources;

// UART rate code of the 'U' command: 1200 1, 2400 2, 4800 4, 9600 8, 57600 32, any other 16.
std::uint8_t uartRateCode(std::uint32_t rate);
// The 'D' bytes of the block's lines.
void packDiscreteOutputs(const PicDiscreteBlock& block, std::uint8_t& byte1, std::uint8_t& byte2);

class PicController {
public:
    PicController();
    virtual ~PicController();
    PicController(const PicController&) = delete;
    PicController& operator=(const PicController&) = delete;

    void attachReader(SerialPort* port);
    void detachReader();
    void attachWriter(SerialPort* port);
    void detachWriter();

    void setBrightness(std::uint8_t level);
    void refreshBrightness();
    void sendDiscreteOutputs();  // the caller holds gPicDiscreteBlock.mutex
    void runOutputTest();
    bool queryVersion();
    bool queryRecord();
    bool sendUartSetup();
    void sendResync();
    bool setChannelBaud(int uart, std::uint32_t rate);
    bool sendLoadCommand();
    void startOutputPulse(int line);
    void initOutputPulse(int line);

    bool getVersion(std::uint8_t& major, std::uint8_t& minor);
    bool formatDate(std::wstring& text);
    bool getFiveVoltReference(float& scaled, std::uint16_t& raw);
    bool getAnalogScaleFactor(float& scaled, std::uint16_t& raw);
    bool getLocZero(std::uint16_t& raw);
    bool getLocScaleFactor(float& scaled, std::uint16_t& raw);
    bool getGlsZero(std::uint16_t& raw);
    bool getGlsScaleFactor(float& scaled, std::uint16_t& raw);
    bool getPowerMonitorScaleFactor(float& scaled, std::uint16_t& raw);
    bool getSerialNumber(std::uint16_t& decoded, std::uint16_t& raw);
    bool formatCalibrationDate(std::wstring& text);
    bool getBootLoaderVersion(std::uint8_t& major, std::uint8_t& minor);
    bool getUartVersion(std::uint32_t& value, std::uint8_t bytes[4]);

    std::uint32_t uartRate(int uart) const;

    // Decodes a whole reply as a query does once it has collected it: to 'V' (6 bytes), 'R' (24)
    // or the UART set-up 0x55 (4). False, with nothing changed, for another command or another
    // length; else the decoder's verdict (false is a failed try).
    bool decodeReply(std::uint8_t command, const std::uint8_t* reply, std::size_t length);
    bool running() const { return running_.load(std::memory_order_acquire); }
    bool hasReadPort() const { return input_.load(std::memory_order_acquire) != nullptr; }
    bool hasWritePort() const { return output_.load(std::memory_order_acquire) != nullptr; }

    // One turn of the "PIC" thread's work after its pacing (discrete outputs, then backlight).
    void refreshOutputs();

private:
    void threadMain();
    void threadLoop(WatchdogClient& client);
    // Sends bytes on the command channel (under the controller lock, or none where stated).
    bool sendCommand(const std::uint8_t* bytes, std::uint32_t count);
    // The query frame: up to three tries of write and collect; decodeReply says whether the reply
    // is good.
    bool runQuery(const std::uint8_t* command, std::uint32_t commandLength, std::uint8_t* reply,
                  std::uint32_t replyLength);
    bool decodeVersion(const std::uint8_t* reply);
    bool decodeRecord(const std::uint8_t* reply);
    bool decodeUart(const std::uint8_t* reply);

    std::atomic<bool> running_{false};
    host::Event stop_{host::EventReset::Manual, false};  // set while the thread is told to stop
    host::Thread thread_;
    std::atomic<SerialPort*> input_{nullptr};
    std::atomic<SerialPort*> output_{nullptr};
    host::Mutex controllerLock_;
    std::atomic<std::uint32_t> uartRates_[4] = {1200, 1200, 1200, 1200};

    mutable std::mutex dataMutex_;  // the decoded replies below
    std::uint8_t bootMajor_ = 0, bootMinor_ = 0;
    std::uint16_t serialDecoded_ = 0, serialRaw_ = 0;
    std::uint32_t calYear_ = 0, calMonth_ = 0, calDay_ = 0;
    std::uint32_t uartVersion_ = 0;
    std::uint8_t uartBytes_[4] = {};
    bool uartValid_ = false;
    bool versionValid_ = false;
    std::uint8_t versionMajor_ = 0, versionMinor_ = 0;
    std::uint32_t programYear_ = 0, programMonth_ = 0, programDay_ = 0;
    bool recordValid_ = false;
    std::uint16_t fiveVoltRaw_ = 0, analogScaleRaw_ = 0, locZero_ = 0, locScaleRaw_ = 0, glsZero_ = 0,
                  glsScaleRaw_ = 0, powerScaleRaw_ = 0;
    float fiveVolt_ = 0, analogScale_ = 0, locScale_ = 0, glsScale_ = 0, powerScale_ = 0;

};

// Published by start-up (release store once the object is whole) and cleared by shut-down
// (exchanged for null before the object is deleted, after the threads that use it have stopped);
// every reader, on any thread, loads it once with acquire and uses that copy.
extern std::atomic<PicController*> gPicController;

void createPicController();
void destroyPicController();
// Sends gBacklightLevel to the co-processor (nothing without a controller or an output).
void sendBacklightLevel();
