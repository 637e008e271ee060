#pragma once
// The co-processor link ("COM2:" at 115200 baud) carries eight logical serial channels:
//   0 "Panel" (key panel, 5-bit values), 1..4 "Serial Port 3".."Serial Port 6" (the
//   co-processor's UARTs 0..3), 5 "Analog Inputs", 6 "PIC Command", 7 "PIC Boot".
// Every byte on the link carries its channel in bits 7..5. Channel 0 sends one byte per value
// (bits 4..0). Channels 1..7 send a data byte as two bytes, high nibble first:
//   (channel << 5) | 0x10 | (data >> 4), then (channel << 5) | (data & 0x0F).
// The demultiplexer thread "SPC" splits the received stream into one ByteFifo per channel;
// writes of all channels share the physical output under the output lock, so the two halves of
// one byte are never separated.
//
// Lock order: input lock before output lock.
#include "base/byte_fifo.h"
#include "base/serial_port.h"

#include "host/mutex.h"
#include "host/thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class MuxChannelPort;
class WatchdogClient;

class SerialMux {
public:
    static constexpr std::uint32_t kMaxChannels = 8;

    explicit SerialMux(std::uint32_t channelCount = 8);
    virtual ~SerialMux();
    SerialMux(const SerialMux&) = delete;
    SerialMux& operator=(const SerialMux&) = delete;

    void attachReader(SerialPort* port);
    void detachReader();
    void attachWriter(SerialPort* port);
    void detachWriter();

    MuxChannelPort* channelPort(std::uint32_t index);
    std::uint32_t channelCount() const { return channelCount_; }

    bool startChannelInput(std::uint32_t channel);
    bool stopChannelInput(std::uint32_t channel);
    bool startChannelOutput(std::uint32_t channel);
    bool stopChannelOutput(std::uint32_t channel);

    bool readChannel(std::uint32_t channel, std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count);
    // Ends a wait of the channel's read at once (SerialPort::cancelRead).
    void cancelChannelRead(std::uint32_t channel);
    bool writeChannel(std::uint32_t channel, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written);
    void flushChannel(std::uint32_t channel);
    void setChannelReadTimeout(std::uint32_t channel, std::uint32_t ms);
    std::uint32_t channelReadTimeout(std::uint32_t channel) const;
    std::uint32_t channelReceivedCount(std::uint32_t channel);
    void resetChannelReceivedCount(std::uint32_t channel);
    std::uint32_t channelOverflowCount(std::uint32_t channel);
    // Programs the co-processor UART behind channels 1..4 (channel - 1); other channels have no
    // rate of their own.
    void setChannelBaud(std::uint32_t channel, std::uint32_t baud);

    // The locks around the physical port, for exclusive raw access to the link.
    host::Mutex& inputLock() { return inputLock_; }
    host::Mutex& outputLock() { return outputLock_; }

    std::uint32_t readerCount() const { return readers_.load(std::memory_order_relaxed); }
    std::uint32_t writerCount() const { return writers_.load(std::memory_order_relaxed); }
    bool demultiplexing() const { return running_.load(std::memory_order_acquire); }
    // Whether the physical link's input and output are attached.
    bool hasLinkInput() const { return physicalInput_.load(std::memory_order_acquire) != nullptr; }
    bool hasLinkOutput();

    // Splits received link bytes into the channel FIFOs (the demultiplexer's per-byte step).
    void demultiplex(const std::uint8_t* bytes, std::uint32_t count);

    // ---- The co-processor's firmware (io/serial_mux_firmware.cpp) ----
    // Loads "\FlashFX Disk\PICPROG.HEX" (its checksum file matching, its records sound) into the
    // image buffer, else the copy on the USB drive; true also when an image is already loaded.
    bool loadPicImage();
    // The USB drive's "\Hard Disk\PICPROG.HEX", under the same checks as the internal copy.
    bool loadPicImageFromUsb();
    // Tells the boot loader that a program will follow: the single byte 0x16 on the raw link.
    void sendBootRequest();
    // Takes the input lock, then the output lock, sends the loaded image on the raw link and frees
    // it; the final state stays on the screen for 3000 ms.
    void downloadPicFirmware();
    // The line-by-line download, one acknowledgement per line; the caller holds both locks.
    void sendPicImage(const std::uint8_t* image, std::uint32_t length);
    bool hasPicImage() const { return picImageLoaded_.load(std::memory_order_acquire); }

private:
    bool loadPicImageFile(std::wstring_view path, std::wstring_view checksumPath);
    void freePicImage();
    bool startDemultiplexer();
    void stopDemultiplexer();
    void demultiplexerThread();
    void demultiplexerLoop(WatchdogClient& client);

    std::atomic<SerialPort*> physicalInput_{nullptr};
    SerialPort* physicalOutput_ = nullptr;  // under the output lock
    std::atomic<std::uint32_t> readers_{0};
    std::atomic<std::uint32_t> writers_{0};
    std::uint32_t channelCount_;
    std::vector<std::unique_ptr<MuxChannelPort>> ports_;
    std::vector<std::unique_ptr<ByteFifo>> fifos_;
    std::atomic<bool> running_{false};
    host::Thread thread_;
    host::Mutex inputLock_;
    host::Mutex outputLock_;
    // The co-processor program being loaded (only the programmer's thread touches it).
    std::unique_ptr<std::uint8_t[]> picImage_;
    std::uint32_t picImageLength_ = 0;
    std::atomic<bool> picImageLoaded_{false};
};

// The one multiplexer of the unit (created by the port router).
extern SerialMux* gSerialMux;
