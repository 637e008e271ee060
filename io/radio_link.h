#pragma once
// The panel NAV/COM radios on serial ports: two SL30 NAV/COM radios ("SL30-1", "SL30-2") and one
// SL40 COM radio ("SL40"), one RadioLink each in gRadioLinks (index 0 SL30-1, 1 SL30-2, 2 SL40).
// The router binds each radio's reader and writer (codes 15/16, 18/19, 29/30).
//
// The reader thread ("SL30-1-Reader", ...) parses "$PMRR" sentences and commits every complete,
// checksum-correct one under the data mutex with the tick of its arrival. The writer thread
// ("SL30-1-Writer", ...) takes the pending requests under the command mutex every 100 ms and
// sends them; a request whose values break its rule is dropped without a sentence. The
// accessors fall back to the copy another display relays (RelayedRadioData) while the radio's
// own data are older than 5000 ms.
//
// Threads: requests come from the UI and display-link threads; the accessors are called by the UI,
// AHRS and link threads. attach/detach run on the UI thread.
#include "base/serial_port.h"
#include "io/radio_sentence.h"

#include "host/semaphore.h"
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class WatchdogClient;

inline constexpr int kRadioCount = 3;
inline constexpr int kRadioSl30First = 0;
inline constexpr int kRadioSl30Second = 1;
inline constexpr int kRadioSl40 = 2;
// How long the radio's own values count as fresh.
inline constexpr std::uint32_t kRadioFreshMs = 5000;

// The NAV indications as the navigation source takes them.
struct RadioNavIndications {
    bool localizer = false;
    int cdi2 = 0;           // CDI x 2
    int navValid = 0;       // 0 or 128
    int vdi2 = 0;           // VDI x 2
    int glideslopeValid = 0;  // 0 or 32
};

class RadioLink : private RadioSentenceSink {
public:
    static constexpr int kListCount = 10;
    static constexpr int kListMax = 20;
    static constexpr std::size_t kSentenceMax = 64;

    explicit RadioLink(int radio);
    virtual ~RadioLink();
    RadioLink(const RadioLink&) = delete;
    RadioLink& operator=(const RadioLink&) = delete;

    int radio() const { return radio_; }
    bool comOnly() const { return radio_ == kRadioSl40; }

    // Router side (UI thread).
    void attachReader(SerialPort* port);
    void detachReader();
    void attachWriter(SerialPort* port);
    void detachWriter();
    bool hasReader() const { return readerPort_.load(std::memory_order_acquire) != nullptr; }
    bool hasWriter() const { return writerPort_.load(std::memory_order_acquire) != nullptr; }

    // Requests (a new one replaces a pending one of the same kind). Frequencies in kHz.
    void setComFrequency(int kHz, char mode);  // active or standby by the radio's COM slot
    void setComActive(int kHz, char mode);
    void setComStandby(int kHz, char mode);
    void setNavFrequency(int kHz, char mode);  // active or standby by the radio's NAV slot
    void setNavActive(int kHz, char mode);
    void setNavStandby(int kHz, char mode);
    void setObs(int degrees);
    void sendComFrequencyList(int list, const char* identifier, int count, const int* frequencies, const int* kinds);
    void sendNavaidList(int count, const char* const* identifiers, const int* frequencies);
    void sendAirportNavList(const char* airport, int count, const char* const* identifiers, const int* frequencies);

    // Accessors.
    bool getCdi(int& cdi) const;
    bool getVdi(int& vdi) const;
    bool isNavValid() const;
    void getFromTo(int& from, int& to) const;  // the flag bits' values (4, 8) or 0
    bool isBackCourse() const;
    void getVorRadials(int& active, bool& activeValid, int& standby, bool& standbyValid) const;
    bool getObs(int& obs) const;
    bool getActiveNavFrequency(int& kHz) const;
    bool getNavIndications(RadioNavIndications& out) const;
    bool getNavFlags(int& flags) const;
    bool isNavDataFresh() const;
    bool getNavReceiverStatus(int& active, int& standby, char& mode) const;
    bool isReady() const;
    bool getDecodedNavId(char out[6]) const;
    bool getNavAudioStatus(char& audio) const;
    bool getMcVersion(std::uint32_t& version) const;
    bool getDspVersion(std::uint32_t& version) const;
    bool getComVersion(std::uint32_t& version) const;
    bool getComStatus(int& active, int& standby, char& mode, int& testDigit) const;
    std::uint32_t getCommErrorCount() const;
    bool hasRadialData() const;
    bool hasVdiData() const;
    bool hasObsData() const;
    bool isDecodedNavIdFresh() const;
    bool hasNavReceiverStatus() const;
    bool hasNavAudioStatus() const;
    bool hasMcVersion() const;
    bool hasDspVersion() const;
    bool hasComVersion() const;
    bool hasComStatus() const;

    // Sentences dropped for a wrong checksum ("SL30-1 Bad Checksums", ...).
    std::uint32_t badChecksums() const { return badChecksums_.load(std::memory_order_relaxed); }

    // "$PMRR" + letter + body (message number and payload) + checksum + CR LF into out; returns
    // the length, 0 when it does not fit.
    static std::size_t buildSentence(char letter, const char* body, std::size_t bodyLength, char* out,
                                     std::size_t capacity);

    // The reader's bytes as read from port (which gets lastDataTick on every committed sentence;
    // null for none). The reader thread calls it; tests feed it directly.
    void receive(const std::uint8_t* bytes, std::size_t count, SerialPort* port);
    // One turn of the writer (requests sent to port); the writer thread runs one every 100 ms.
    void writeTurn(SerialPort& port);

private:
    struct ComList {
        int count = 0;
        char identifier[4] = {' ', ' ', ' ', ' '};
        int frequency[kListMax] = {};
        int kind[kListMax] = {};
    };
    struct NavList {
        int count = 0;
        char identifier[kListMax][4] = {};
        int frequency[kListMax] = {};
    };
    struct Requests {
        int comActive = -1;
        int comActiveMode = -1;
        int comStandby = -1;
        int comStandbyMode = -1;
        int obs = -1;
        host::Tick obsTick = 0;
        ComList lists[kListCount];
        int navActive = 0;
        int navActiveMode = 0;
        int navStandby = 0;
        int navStandbyMode = 0;
        NavList navaids;
        char airport[4] = {' ', ' ', ' ', ' '};
        NavList localizers;
    };
    // The received values (under dataMutex_).
    struct Received {
        bool ready = false;
        host::Tick readyTick = 0;
        bool navData = false;
        int cdi = 0, vdi = 0, navFlags = 0;
        host::Tick navTick = 0;
        bool obsReport = false, obsValid = false;
        int obs = 0;
        host::Tick obsTick = 0;
        bool activeRadialReport = false, activeRadialValid = false;
        int activeRadial = 0;
        host::Tick activeRadialTick = 0;
        bool standbyRadialReport = false, standbyRadialValid = false;
        int standbyRadial = 0;
        host::Tick standbyRadialTick = 0;
        bool identReport = false, identValid = false;
        char ident[6] = {};
        host::Tick identTick = 0;
        std::uint32_t errorCount = 0;
        int lastError = 0;
        host::Tick errorTick = 0;
        bool navFrequencyReport = false;
        int navActive = 0, navStandby = 0;
        char navMode = 0;
        host::Tick navFrequencyTick = 0;
        bool audioReport = false;
        char audio = 0;
        host::Tick audioTick = 0;
        bool mcVersionReport = false, mcFlag = false;
        std::uint32_t mcVersion = 0;
        host::Tick mcTick = 0;
        bool dspVersionReport = false, dspFlag = false;
        std::uint32_t dspVersion = 0;
        host::Tick dspTick = 0;
        bool comStatusReport = false;
        int comActive = 0, comStandby = 0;
        char comMode = 0;
        int comTest = 0;
        host::Tick comStatusTick = 0;
        bool comVersionReport = false;
        std::uint32_t comVersion = 0;
        host::Tick comVersionTick = 0;
    };

    void onRadioMessage(const RadioMessage& message) override;
    void onRadioBadChecksum() override;
    void onRadioSentenceEnd(const std::uint8_t* bytes, std::size_t count) override;

    void readerBody();
    void writerBody();
    void readerLoop(WatchdogClient& client);
    void writerLoop(WatchdogClient& client);
    void signalRequests();
    bool ownNavFresh(const Received& r, host::Tick now) const;
    int comSlot() const;
    int navSlot() const;
    int flipLine() const;
    bool obsDue(const Requests& r, host::Tick now) const;
    // Formats and sends one sentence; false when its values break its rule (nothing sent).
    bool sendCom(SerialPort& port, bool active, int kHz, int mode);
    bool sendNav(SerialPort& port, bool active, int kHz, int mode);
    void send(SerialPort& port, char letter, const char* body, std::size_t length);

    const int radio_;
    std::atomic<std::uint32_t> badChecksums_{0};

    host::Thread reader_;
    host::Thread writer_;
    std::atomic<bool> readerRunning_{false};
    std::atomic<bool> writerRunning_{false};
    std::atomic<SerialPort*> readerPort_{nullptr};
    std::atomic<SerialPort*> writerPort_{nullptr};
    host::Semaphore requestSignal_{0, 1};

    mutable std::mutex dataMutex_;
    Received received_;
    std::mutex commandMutex_;
    Requests requests_;

    // The reader thread's parser state (and the port it commits lastDataTick to).
    RadioSentenceParser parser_;
    SerialPort* parsePort_ = nullptr;
};

// The three radios (null before createRadioLinks and after destroyRadioLinks). Published with a
// release store; readers load once with acquire.
extern std::atomic<RadioLink*> gRadioLinks[kRadioCount];
// The SL40 under its own pointer (the same object as gRadioLinks[2]).
extern std::atomic<RadioLink*> gSl40RadioLink;

void createRadioLinks();
void destroyRadioLinks();
// Parks every configured COM flip line at its idle level (start-up and after a configuration change).
void setupRadioFlipLines();
