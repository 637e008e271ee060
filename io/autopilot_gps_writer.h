#pragma once
// The autopilot GPS output: one writer object that feeds an external autopilot steering from GPS
// data, either NMEA-0183 sentences GPRMC, GPRMB and GPGGA (device code 5, "Autopilot (NMEA0183)")
// or the aviation-format text block (device code 27, "Autopilot (Aviation)").
//
// Sentences reach the writer three ways: the NMEA-0183 GPS reader relays what it received
// (relayRmb/Rmc/Gga; with "APGPS NMEA0183 Passthru" off they compose instead), the other GPS
// producers ask for composed ones (buildRmb/Rmc/Gga), and the "AutopilotGPS" thread itself composes
// GPRMC once a second while the position is only dead-reckoned and GPRMB whenever the system, not
// the GPS, decides where the autopilot goes (sendRmb's guidance choice).
//
// Threads: producers (GPS readers, display link, ADS-B) and the writer thread share the three held
// texts, each under its own mutex, held only to copy or compose (and, for texts over 128 bytes,
// during the port write). The semaphores (maximum 1) and the auto-reset GPGGA event say that a new
// text is held. couplerSteering and couplerTick are written by the attitude thread without a lock.
// Every compose operation may run on any thread.

#include "host/event.h"
#include "host/semaphore.h"
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class SerialPort;

// How sendRmb (and the aviation block) decide where the autopilot is to go.
enum class RmbGuidance {
    Nav,          // on a NAV radio's course line
    Heading,      // the heading to steer, or the advised runway's centreline
    Destination,  // the GPS destination as this system composes it
    Held,         // the held GPRMB text as it is
    Course,       // the selected course of the GPS source
};

class AutopilotGpsWriter {
public:
    static constexpr std::size_t kTextSize = 256;
    // The largest aviation-format block: 14 records and 31 route records fit with room to spare.
    static constexpr std::size_t kBlockSize = 1024;

    AutopilotGpsWriter();
    virtual ~AutopilotGpsWriter();
    AutopilotGpsWriter(const AutopilotGpsWriter&) = delete;
    AutopilotGpsWriter& operator=(const AutopilotGpsWriter&) = delete;

    // 0 NMEA-0183 (code 5), 1 aviation format (code 27); set before attachWriter, kept across
    // attachments.
    void setFormat(std::uint32_t format) { format_.store(format, std::memory_order_relaxed); }
    std::uint32_t format() const { return format_.load(std::memory_order_relaxed); }
    // Detaches first; binds the port when its output starts and starts the writer thread. False
    // when nothing was bound.
    bool attachWriter(SerialPort* port);
    // Stops the thread (waits for it), stops the output and forgets the port.
    void detachWriter();
    bool hasPort() const { return port_.load(std::memory_order_acquire) != nullptr; }

    // The NMEA-0183 reader's received sentences (bytes as received, with or without the line end).
    virtual void relayRmb(const char* sentence, std::size_t length);
    virtual void relayRmc(const char* sentence, std::size_t length);
    virtual void relayGga(const char* sentence, std::size_t length);
    // Compose and hold one sentence from the published GPS data (any thread).
    void buildRmb();
    void buildRmc();
    void buildGga();

    // Sentence composers: "$", body, "*hh\r\n" into a buffer of kTextSize bytes. They return the
    // length, or -1 when the sentence would not fit (nothing usable is then in the buffer).
    int composeRmc(char* buffer) const;
    int composeGga(char* buffer) const;
    int composeDestinationRmb(char* buffer) const;
    int composeHeadingRmb(char* buffer) const;
    int composeCourseRmb(char* buffer) const;
    int composeNavRmb(char* buffer) const;
    // The guidance GPRMB follows now (first matching rule).
    RmbGuidance chooseRmbGuidance() const;
    // Chooses the guidance, composes into scratch (kTextSize bytes) or takes the held GPRMB, and
    // writes it to the port.
    void sendRmb(char* scratch);
    // The aviation-format block (STX, records, ETX) into buffer (kBlockSize bytes); its length.
    std::size_t composeAviationBlock(std::uint8_t* buffer) const;
    void sendAviationBlock();

    // The writer thread's body.
    void runWriterThread();

    // The steering value the flight-data computation stores on every attitude packet (radians), and
    // the tick of that packet (0: the value is not valid).
    std::atomic<float> couplerSteering{0.0f};
    std::atomic<host::Tick> couplerTick{0};

    // For tests: the held text of a kind ('B' GPRMB, 'C' GPRMC, 'G' GPGGA) copied under its mutex
    // (its length, 0 none), whether the held texts were composed here, the writer thread's
    // completed turns, and whether it waits for a new text now.
    std::size_t copyHeldText(char kind, char* out) const;
    bool ownSentences() const { return ownSentences_.load(std::memory_order_relaxed) != 0; }
    std::uint32_t completedTurns() const { return turns_.load(std::memory_order_acquire); }
    bool waitingForText() const { return wakeSemaphore_.waiting() > 0 && wakeSemaphore_.count() == 0; }

private:
    struct Held {
        mutable std::mutex mutex;
        char text[kTextSize] = {};
        int length = 0;
    };
    // Holds a relayed sentence; signal releases the kind's flag.
    void holdRelayed(Held& held, const char* sentence, std::size_t length, bool rewriteTalker, int kind);
    void signal(int kind);
    // Writes the held text (over 128 bytes under its mutex, else from a copy after the release).
    void writeHeld(Held& held, char* scratch);
    void write(const void* bytes, std::size_t count);
    // The pacing wait of the dead-reckoning cycle; false when detach asked the thread to end.
    bool pause(std::uint32_t ms);

    host::ThreadId threadId_ = 0;
    host::Thread thread_;
    std::atomic<std::uint32_t> running_{0};
    std::atomic<SerialPort*> port_{nullptr};
    host::Semaphore wakeSemaphore_{0, 1};
    host::Semaphore rmbSemaphore_{0, 1};
    host::Semaphore rmcSemaphore_{0, 1};
    host::Event ggaEvent_{host::EventReset::Auto, false};
    host::Event stopEvent_{host::EventReset::Manual, false};
    Held rmb_;
    Held rmc_;
    Held gga_;
    std::atomic<std::uint32_t> ownSentences_{0};
    std::atomic<std::uint32_t> format_{0};
    std::atomic<std::uint32_t> turns_{0};
};

extern std::atomic<AutopilotGpsWriter*> gAutopilotGpsWriter;

// The start-up creates the writer into gAutopilotGpsWriter; the shut-down deletes it.
void createAutopilotGpsWriter();
void destroyAutopilotGpsWriter();
// The flight-data computation's roll command for the "GPS Coupler" output, into the writer's
// couplerSteering and couplerTick (nothing without a writer). A non-finite command is stored as 0
// with tick 0 (not valid).
void storeCouplerSteering(float radians, host::Tick tick);
// The port router's calls for output codes 5 (NMEA-0183) and 27 (aviation format).
void attachAutopilotGpsOutput(int deviceCode, SerialPort* port);
void detachAutopilotGpsOutput();

// A GN (multi-constellation) talker becomes GP: when the third byte is 'N' it becomes 'P' and the
// two digits after the last '*' (searched from the third-last byte backwards) become the old
// checksum XOR 0x1E. A text shorter than 3 bytes, without '*' there, or whose digits are not
// hexadecimal is left as it is.
void rewriteGnTalker(char* sentence, std::size_t length);
// A hexadecimal digit's value (-1 when c is none), and the upper-case digit of v's low 4 bits.
int hexDigitValue(char c);
char hexDigitChar(unsigned v);

// The true track to make good when the autopilot follows the heading: the wind-corrected track of
// gHeadingBug while the lateral mode steers the heading or a NAV source is selected, else of the
// GPS desired track. Radians.
float computeHeadingToSteer();
