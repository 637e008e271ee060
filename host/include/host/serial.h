#pragma once
// The built-in serial ports "COM1:", "COM2:" and "COM3:".
//
// Each port opens the backend the host options give it (HostOptions::com):
//   tty:/dev/PATH  a real serial line: raw, the set rate, 8N1, DTR on, RTS off, no flow control,
//                  opened exclusively;
//   pty            a pseudo-terminal; the path of its other side is written to <root>/host/COMn.pty
//                  and printed, so that an outside simulator can attach to it;
//   virtual        an in-process line whose far end a test holds (serialFarEnd);
//   loopback       every byte written comes back to the reader;
//   sim:NAME       a simulated device registered under NAME (registerSimulatedDevice);
//   sim:NAME,OPTS  the same, handing the device the text OPTS (SerialEndpoint::deviceOptions,
//                  for example "serial=1234");
//   none           no device: opening fails with err::fileNotFound.
//
// Reads follow one of two profiles: the drain profile returns at once with what has arrived; the
// normal profile returns at once when bytes have arrived, else waits up to the first-byte wait
// (1000 ms) and returns as soon as bytes come. A write waits at most (10000 / baud + 1) * n + 1000
// ms; a write that could not send every byte in that time fails. All waits follow the layer clock
// (host/time.h), so a test on the manual clock decides when a time-out passes.
//
// One thread may read while another writes; configuration calls may come from either.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace host {

// How long a read in the normal profile waits for the first byte.
inline constexpr std::uint32_t kSerialFirstByteWaitMs = 1000;
// The rates the ports take.
inline constexpr std::uint32_t kSerialMinBaud = 1200;
inline constexpr std::uint32_t kSerialMaxBaud = 115200;

enum class SerialReadProfile {
    drain,   // return at once with what has arrived (possibly nothing)
    normal,  // return at once when bytes are there, else wait up to the first-byte wait
};

// The write time-out for n bytes at a rate: (10000 / baud + 1) * n + 1000 ms.
std::uint64_t serialWriteTimeoutMs(std::uint32_t baud, std::size_t n);

namespace detail {
class SerialBackend;
class VirtualLine;
}  // namespace detail

// An open port. Closed when destroyed.
class SerialDevice {
public:
    // Opens "COM1:", "COM2:" or "COM3:" (letter case ignored, the colon optional). Returns nullptr
    // and sets lastError(): err::fileNotFound for another name or a port whose backend is "none"
    // or an unknown simulated device; err::accessDenied when the port is already open (here or,
    // for a tty, in another program); err::generalFailure when the device cannot be set up.
    // The port starts at 115200 baud, 8N1, in the normal read profile.
    static std::unique_ptr<SerialDevice> open(std::wstring_view name);
    // Opens a tty or the far side of a pseudo-terminal by its path, apart from the three ports (a
    // tool's own lines: a simulator or a relay holding several at once). Raw, 115200 baud, 8N1,
    // normal read profile; its name() is empty. nullptr with lastError() set when it cannot.
    static std::unique_ptr<SerialDevice> openPath(const std::string& path);

    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Sets the rate (kSerialMinBaud..kSerialMaxBaud) with 8 data bits, no parity, one stop bit,
    // DTR on, RTS off and no flow control. Another rate fails with err::invalidParameter.
    bool setBaud(std::uint32_t baud);
    std::uint32_t baud() const;

    void setReadProfile(SerialReadProfile profile);
    SerialReadProfile readProfile() const;

    // Reads at most buffer.size() bytes as the profile says; count is the number read (0 when the
    // wait passed with nothing). False (err::readFault) when the device has failed or gone.
    bool read(std::span<std::uint8_t> buffer, std::size_t& count);

    // Sends all bytes within the write time-out. written is the number sent; a short write returns
    // false (err::writeFault), as does a failed device.
    bool write(std::span<const std::uint8_t> bytes, std::size_t& written);

    // Discards what has been received and not read, and what is waiting to be sent.
    void purge();

    // Ends a read that waits for its first byte at once, with nothing read (count 0, true), as if
    // its wait had passed; when no read waits, the next one returns at once with what has
    // arrived. From any thread: a port's closer wakes its reader this way instead of waiting
    // out the first-byte wait.
    void cancelRead();

    // "COM1:" .. "COM3:".
    const std::wstring& name() const { return name_; }
    // The backend setting the port was opened with ("pty", "tty:/dev/ttyUSB0", ...).
    const std::string& backend() const { return spec_; }
    // For a pseudo-terminal: the path an outside program opens; else empty.
    std::string peerPath() const;

private:
    SerialDevice(int index, std::wstring name, std::string spec, std::unique_ptr<detail::SerialBackend> backend);

    int index_;
    std::wstring name_;
    std::string spec_;
    std::unique_ptr<detail::SerialBackend> backend_;
    std::atomic<std::uint32_t> baud_{115200};
    std::atomic<SerialReadProfile> profile_{SerialReadProfile::normal};
};

// The far end of an in-process line: what a test or a simulated device holds. The system's side is
// the SerialDevice. Safe to use from any thread.
class SerialEndpoint {
public:
    explicit SerialEndpoint(std::shared_ptr<detail::VirtualLine> line, std::string deviceOptions = {});
    ~SerialEndpoint();

    // For a simulated device: the text after the comma of its port option "sim:NAME,OPTS" (empty
    // when there is none).
    const std::string& deviceOptions() const { return deviceOptions_; }

    // Puts bytes on the line towards the system. They wait in the port's receive buffer (64 KiB);
    // bytes that find it full are dropped and counted, as a receiver overrun would. Returns the
    // number taken.
    std::size_t write(std::span<const std::uint8_t> bytes);
    std::size_t write(std::string_view bytes);

    // Takes bytes the system wrote: returns at once with what is there, else waits up to timeoutMs
    // (layer clock; kInfinite for ever) for the first byte. Returns 0 on time-out, and at once
    // when the line is stopped.
    std::size_t read(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs);
    // Reads until n bytes have come or timeoutMs passed since the call.
    std::string readExactly(std::size_t n, std::uint32_t timeoutMs);

    // True while the system's side has the port open.
    bool systemOpen() const;
    // The rate the system last set.
    std::uint32_t baud() const;
    // Bytes dropped because the system's receive buffer was full.
    std::uint64_t overruns() const;
    // True once the line is stopped (a simulated device's port was closed); reads return at once.
    bool stopped() const;

private:
    std::shared_ptr<detail::VirtualLine> line_;
    std::string deviceOptions_;
};

// The far end of a port whose backend is "virtual" ("COM1:".."COM3:"). The same line serves every
// open of the port in this process; bytes written while the port is closed wait for it. nullptr
// for another name.
std::shared_ptr<SerialEndpoint> serialFarEnd(std::wstring_view name);

// A simulated device attached to a port. It runs while the object lives: the port's open makes
// it (through its factory), the port's close stops its line (reads on the far end then return at
// once) and destroys it.
class SimulatedDevice {
public:
    virtual ~SimulatedDevice() = default;
};

using SimulatedDeviceFactory = std::function<std::unique_ptr<SimulatedDevice>(std::shared_ptr<SerialEndpoint> farEnd)>;

// Registers (or replaces) the device a port option "sim:NAME" opens. An empty factory removes it.
void registerSimulatedDevice(const std::string& name, SimulatedDeviceFactory factory);
bool simulatedDeviceRegistered(const std::string& name);

}  // namespace host
