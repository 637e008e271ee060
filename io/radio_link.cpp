/*
 * Links the host to each of three radios over a pair of serial ports: a reader thread parses
 * incoming sentences and stores each message's fields in received_ under dataMutex_, and a writer
 * thread drains the pending requests_ under commandMutex_ once per 100 ms turn and sends them as
 * "$PMRR" sentences. Setters on any thread only record the latest value and signal the writer.
 * Accessors prefer this radio's own fresh data and fall back to the relayed copy from
 * readRelayedRadioData when their own data is stale. The router attaches and detaches each side; a
 * detach clears the running flag, wakes the thread, waits for it, and only then stops the port.
 */
#include "io/radio_link.h"

#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "dulink/relayed_radio_data.h"
#include "host/memory_order.h"
#include "io/pic_controller.h"
#include "settings/autopilot_state.h"
#include "settings/nav_source_settings.h"

#include <cstring>

// One link per radio number. createRadioLinks fills only the empty slots, and destroyRadioLinks
// deletes each link and clears its slot.
std::atomic<RadioLink*> gRadioLinks[kRadioCount] = {nullptr, nullptr, nullptr};
// Holds the same pointer as the SL40 slot of gRadioLinks and does not own it; destroyRadioLinks
// clears it before deleting through gRadioLinks.
std::atomic<RadioLink*> gSl40RadioLink{nullptr};

namespace {

// Indexed by radio_, which the constructor keeps in range. The same names also label each thread's
// watchdog client.
constexpr const char* kReaderNames[kRadioCount] = {"SL30-1-Reader", "SL30-2-Reader", "SL40-Reader"};
constexpr const char* kWriterNames[kRadioCount] = {"SL30-1-Writer", "SL30-2-Writer", "SL40-Writer"};
// The recording channel of each radio's received bytes.
constexpr int kDemoChannels[kRadioCount] = {5, 6, 12};
// The guarded regions of the reader and writer threads, as their fault records name them.
constexpr int kReaderRegionFirst = 32110;
constexpr int kReaderRegionLast = 32129;
constexpr int kWriterRegionFirst = 32130;
constexpr int kWriterRegionLast = 32149;
// One writer turn. A request made during a turn waits for the next turn, so it goes out at most
// about 100 ms later.
constexpr std::uint32_t kTurnMs = 100;

// A report counts only if it has ever been received and its tick is within kRadioFreshMs of now.
// The flag keeps a tick that was never set from looking fresh.
bool within(host::Tick now, host::Tick stamp, bool received)
{
    return received && host::isWithin(now, stamp, kRadioFreshMs);
}

// 108.10 to 111.95 MHz with an odd tenth of a MHz.
bool isLocalizer(int kHz) { return kHz >= 108100 && kHz <= 111950 && (kHz / 100) % 2 == 1; }

// A set request whose mode is anything else is dropped by sendCom or sendNav.
bool isModeChar(int mode) { return mode == 'N' || mode == 'M' || mode == '0'; }

// Keeps a list's count in 0..kListMax. For example, -3 gives 0, and kListMax + 5 gives kListMax.
int clampCount(int count) { return count < 0 ? 0 : (count > RadioLink::kListMax ? RadioLink::kListMax : count); }

}  // namespace

// An out-of-range radio number becomes 0, so every array indexed by radio_ stays in bounds;
// RadioLink(7) behaves as radio 0.
RadioLink::RadioLink(int radio) : radio_(radio < 0 || radio >= kRadioCount ? 0 : radio) {}

RadioLink::~RadioLink()
{
    // Each detach waits for its thread to end before the link's members are destroyed.
    detachReader();
    detachWriter();
}

// ---- router side -------------------------------------------------------------------------

void RadioLink::attachReader(SerialPort* port)
{
    // Any earlier reader is stopped first, so a re-attach never leaves two reader threads on this
    // link.
    detachReader();
    // A null port or a failed startInput leaves the link with no reader port and no thread.
    if (!port || !port->startInput()) return;
    // Prevents a partial sentence from the previous port from being joined to the new port's
    // bytes.
    parser_.reset();
    readerPort_.store(port, kRelease);
    // Restarts the port's data-age stamp, so its kRadioFreshMs timeout counts from the attach and
    // not from an old stamp.
    port->lastDataTick.store(host::tick(), kRelaxed);
    port->dataTimeoutMs.store(kRadioFreshMs, kRelaxed);
    // This must be set before the thread starts, because readerBody returns at once if it sees the
    // flag false.
    readerRunning_.store(true, kRelease);
    // If the thread cannot start, the steps above are undone in reverse order.
    if (!reader_.start(kReaderNames[radio_], [this] { readerBody(); }, host::kPriorityAboveNormal)) {
        readerRunning_.store(false, kRelease);
        readerPort_.store(nullptr, kRelease);
        port->stopInput();
    }
}

void RadioLink::detachReader()
{
    // The flag is cleared first so that readerLoop leaves its loop after the cancelled read
    // returns.
    readerRunning_.store(false, kRelease);
    if (reader_.started()) {
        // The pending read is cancelled so the thread gets back to its flag check instead of
        // blocking until the radio sends bytes.
        if (SerialPort* port = readerPort_.load(std::memory_order_acquire)) port->cancelRead();
        reader_.wait(host::kInfinite);
        reader_.close();
    }
    // The exchange makes stopInput run once per attached port, even when detach runs twice, for
    // example from the router and then from the destructor.
    if (SerialPort* port = readerPort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopInput();
}

void RadioLink::attachWriter(SerialPort* port)
{
    // Any earlier writer is stopped first, as in attachReader.
    detachWriter();
    if (!port || !port->startOutput()) return;
    writerPort_.store(port, kRelease);
    writerRunning_.store(true, kRelease);
    if (!writer_.start(kWriterNames[radio_], [this] { writerBody(); }, host::kPriorityAboveNormal)) {
        writerRunning_.store(false, kRelease);
        writerPort_.store(nullptr, kRelease);
        port->stopOutput();
    }
}

void RadioLink::detachWriter()
{
    writerRunning_.store(false, kRelease);
    // Wakes the writer from its requestSignal_ wait so it sees the cleared flag instead of
    // sleeping out the rest of its turn.
    requestSignal_.release();
    if (writer_.started()) {
        writer_.wait(host::kInfinite);
        writer_.close();
    }
    // The exchange gives stopOutput the same once-only behaviour as stopInput.
    if (SerialPort* port = writerPort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

// ---- reader ------------------------------------------------------------------------------

void RadioLink::readerBody()
{
    // The client exists for the thread's whole life. If a detach cleared the flag before the
    // thread ran, the thread returns without reading.
    WatchdogClient client(kReaderNames[radio_], host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    if (!readerRunning_.load(kAcquire)) return;
    // Faults inside the loop are recorded under the reader's region range, 32110 to 32129.
    runGuardedRegion(kReaderRegionFirst, kReaderRegionLast, [&] { readerLoop(client); });
}

void RadioLink::readerLoop(WatchdogClient& client)
{
    // Loaded once. attachReader stores the port before it sets the running flag and starts the
    // thread, and detach waits for the thread before forgetting the port.
    SerialPort* port = readerPort_.load(kAcquire);
    std::uint8_t buffer[kSentenceMax];
    while (readerRunning_.load(kAcquire)) {
        // Kicked once per pass, whether or not the read returned data.
        client.kick(15000, 0);
        std::uint32_t n = 0;
        if (!port->read(buffer, sizeof buffer, n)) {
            host::sleep(100);  // the port is gone: keep turning without spinning
            continue;
        }
        // Stops a count larger than the buffer from making receive read past the end.
        if (n > sizeof buffer) n = sizeof buffer;
        receive(buffer, n, port);
    }
}

void RadioLink::receive(const std::uint8_t* bytes, std::size_t count, SerialPort* port)
{
    // Remembered so that onRadioMessage, which feed calls during parsing, can stamp the port that
    // delivered the bytes.
    parsePort_ = port;
    // On this reader thread, feed calls back onRadioBadChecksum, onRadioSentenceEnd and
    // onRadioMessage.
    parser_.feed(bytes, count, *this);
}

void RadioLink::onRadioBadChecksum() { badChecksums_.fetch_add(1, kRelaxed); }

// Copies each finished raw sentence to the demo recorder while recording is on. Radios 0, 1 and 2
// use channels 5, 6 and 12.
void RadioLink::onRadioSentenceEnd(const std::uint8_t* bytes, std::size_t count)
{
    if (!gDemoRecording.load(kRelaxed)) return;
    if (DemoRecorder* recorder = gDemoRecorder)
        recorder->record(kDemoChannels[radio_], bytes, static_cast<std::uint32_t>(count));
}

// Each handled message number sets its report flag, its values and its tick under dataMutex_, so
// the accessors can tell a report that never arrived from one that is stale.
void RadioLink::onRadioMessage(const RadioMessage& m)
{
    const host::Tick now = host::tick();
    // Every decoded message, handled or not, counts as data on the port.
    if (parsePort_) parsePort_->lastDataTick.store(now, kRelaxed);
    {
        std::lock_guard lock(dataMutex_);
        Received& r = received_;
        switch (m.number) {
        // Numbers 1 and 35 fill the same COM status fields, so the later report wins.
        case 1:
        case 35:
            r.comStatusReport = true;
            r.comActive = m.active;
            r.comStandby = m.standby;
            r.comMode = m.mode;
            r.comTest = m.testDigit;
            r.comStatusTick = now;
            break;
        // Numbers 3 and 36 both fill the COM version.
        case 3:
        case 36:
            r.comVersionReport = true;
            r.comVersion = static_cast<std::uint32_t>(m.value);
            r.comVersionTick = now;
            break;
        case 20:
            r.ready = true;
            r.readyTick = now;
            break;
        case 21:
            r.navData = true;
            r.cdi = m.cdi;
            r.vdi = m.vdi;
            r.navFlags = m.navFlags;
            r.navTick = now;
            break;
        case 22:
            r.obsReport = true;
            r.obsValid = m.flag;
            r.obs = m.value;
            r.obsTick = now;
            break;
        case 23:
            r.activeRadialReport = true;
            r.activeRadialValid = m.flag;
            r.activeRadial = m.value;
            r.activeRadialTick = now;
            break;
        case 24:
            r.standbyRadialReport = true;
            r.standbyRadialValid = m.flag;
            r.standbyRadial = m.value;
            r.standbyRadialTick = now;
            break;
        case 25:
            r.identReport = true;
            r.identValid = m.flag;
            std::memcpy(r.ident, m.ident, sizeof r.ident);
            // The copied bytes may carry no terminator, so index 5 is forced to end the text;
            // getDecodedNavId hands out all 6 bytes.
            r.ident[5] = '\0';
            r.identTick = now;
            break;
        case 27:
            // Counts every message 27 received. It has no report flag, and getCommErrorCount
            // returns it without checking age.
            ++r.errorCount;
            r.lastError = m.value;
            r.errorTick = now;
            break;
        case 28:
            r.navFrequencyReport = true;
            r.navActive = m.active;
            r.navStandby = m.standby;
            r.navMode = m.mode;
            r.navFrequencyTick = now;
            break;
        case 29:
            r.audioReport = true;
            r.audio = m.audio;
            r.audioTick = now;
            break;
        case 30:
            r.mcVersionReport = true;
            r.mcVersion = static_cast<std::uint32_t>(m.value);
            r.mcFlag = m.flag;
            r.mcTick = now;
            break;
        case 31:
            r.dspVersionReport = true;
            r.dspVersion = static_cast<std::uint32_t>(m.value);
            r.dspFlag = m.flag;
            r.dspTick = now;
            break;
        // Other numbers only refresh the port's data tick.
        default: break;
        }
    }
    // Nav data, OBS and radials (21 to 24) mark this radio dirty on the DU link. This happens
    // after the lock is released, so dataMutex_ is not held during that call.
    if (m.number >= 21 && m.number <= 24) {
        if (DULink* link = gDULink.load(kAcquire)) link->markRadioDataDirty(radio_);
    }
}

// ---- requests ----------------------------------------------------------------------------

int RadioLink::comSlot() const
{
    return radio_ == kRadioSl40 ? gSl40ComFrequencySlot.load(kRelaxed) : gSl30ComFrequencySlot[radio_].load(kRelaxed);
}

// The SL40 has no NAV slot and gets 0, so setNavFrequency sends it to the standby request.
int RadioLink::navSlot() const { return radio_ == kRadioSl40 ? 0 : gSl30NavFrequencySlot[radio_].load(kRelaxed); }

int RadioLink::flipLine() const
{
    return radio_ == kRadioSl40 ? gSl40ComFrequencyFlip.load(kRelaxed) : gSl30ComFrequencyFlip[radio_].load(kRelaxed);
}

void RadioLink::signalRequests() { requestSignal_.release(); }

void RadioLink::setComFrequency(int kHz, char mode)
{
    // Slot 1 selects the active frequency, and any other slot value selects standby.
    if (comSlot() == 1) setComActive(kHz, mode);
    else setComStandby(kHz, mode);
}

void RadioLink::setComActive(int kHz, char mode)
{
    {
        std::lock_guard lock(commandMutex_);
        // Only the latest value is kept. A second call before the writer's turn replaces the
        // first, and only the second is sent.
        requests_.comActive = kHz;
        requests_.comActiveMode = static_cast<unsigned char>(mode);
    }
    // Only wakes the writer; the request goes out on its next turn.
    signalRequests();
}

void RadioLink::setComStandby(int kHz, char mode)
{
    {
        std::lock_guard lock(commandMutex_);
        requests_.comStandby = kHz;
        requests_.comStandbyMode = static_cast<unsigned char>(mode);
    }
    signalRequests();
}

void RadioLink::setNavFrequency(int kHz, char mode)
{
    if (navSlot() == 1) setNavActive(kHz, mode);
    else setNavStandby(kHz, mode);
}

void RadioLink::setNavActive(int kHz, char mode)
{
    {
        std::lock_guard lock(commandMutex_);
        requests_.navActive = kHz;
        requests_.navActiveMode = static_cast<unsigned char>(mode);
    }
    signalRequests();
}

void RadioLink::setNavStandby(int kHz, char mode)
{
    {
        std::lock_guard lock(commandMutex_);
        requests_.navStandby = kHz;
        requests_.navStandbyMode = static_cast<unsigned char>(mode);
    }
    signalRequests();
}

void RadioLink::setObs(int degrees)
{
    {
        std::lock_guard lock(commandMutex_);
        requests_.obs = degrees;
        // The stamp lets obsDue keep sending this OBS for kRadioFreshMs after the call, even when
        // the nav source does not select this radio.
        requests_.obsTick = host::tick();
    }
    signalRequests();
}

void RadioLink::sendComFrequencyList(int list, const char* identifier, int count, const int* frequencies,
                                     const int* kinds)
{
    // A list index outside 0..kListCount-1 is dropped silently.
    if (list < 0 || list >= kListCount) return;
    count = clampCount(count);
    // A count of 0 is allowed with null arrays; it sets the list's count to 0 and so cancels a
    // list still waiting to be sent.
    if (count > 0 && (!frequencies || !kinds)) return;
    {
        std::lock_guard lock(commandMutex_);
        ComList& l = requests_.lists[list];
        radio_sentence::identifierChars(identifier, l.identifier);
        for (int i = 0; i < count; ++i) {
            l.frequency[i] = frequencies[i];
            l.kind[i] = kinds[i];
        }
        // The count is written last, and the writer sends a list only while its count is above 0.
        l.count = count;
    }
    signalRequests();
}

void RadioLink::sendNavaidList(int count, const char* const* identifiers, const int* frequencies)
{
    count = clampCount(count);
    if (count > 0 && (!identifiers || !frequencies)) return;
    {
        std::lock_guard lock(commandMutex_);
        NavList& l = requests_.navaids;
        for (int i = 0; i < count; ++i) {
            radio_sentence::identifierChars(identifiers[i], l.identifier[i]);
            l.frequency[i] = frequencies[i];
        }
        l.count = count;
    }
    signalRequests();
}

void RadioLink::sendAirportNavList(const char* airport, int count, const char* const* identifiers,
                                   const int* frequencies)
{
    count = clampCount(count);
    if (count > 0 && (!identifiers || !frequencies)) return;
    {
        std::lock_guard lock(commandMutex_);
        // The airport identifier becomes the header of the localizer list that writeTurn sends.
        radio_sentence::identifierChars(airport, requests_.airport);
        NavList& l = requests_.localizers;
        for (int i = 0; i < count; ++i) {
            radio_sentence::identifierChars(identifiers[i], l.identifier[i]);
            l.frequency[i] = frequencies[i];
        }
        l.count = count;
    }
    signalRequests();
}

// ---- writer ------------------------------------------------------------------------------

std::size_t RadioLink::buildSentence(char letter, const char* body, std::size_t bodyLength, char* out,
                                     std::size_t capacity)
{
    // "$PMRR" is 5 bytes, plus 1 for the letter, the body, 2 checksum characters and CR LF. A
    // 5-byte body gives 15 bytes.
    const std::size_t length = 5 + 1 + bodyLength + 2 + 2;
    // Returns 0 when a pointer is null or the sentence would not fit, and send then writes
    // nothing.
    if (!out || !body || length > capacity) return 0;
    std::memcpy(out, "$PMRR", 5);
    out[5] = letter;
    std::memcpy(out + 6, body, bodyLength);
    const std::uint8_t sum = radio_sentence::checksum(body, bodyLength);
    char* p = out + 6 + bodyLength;
    // Each checksum nibble is sent as 0x30 plus the nibble, which gives '0' through '?' rather
    // than hex letters. A sum of 0xA7 is sent as ':' followed by '7'.
    p[0] = static_cast<char>(0x30 + (sum >> 4));
    p[1] = static_cast<char>(0x30 + (sum & 0x0F));
    p[2] = '\r';
    p[3] = '\n';
    return length;
}

void RadioLink::send(SerialPort& port, char letter, const char* body, std::size_t length)
{
    char sentence[kSentenceMax];
    const std::size_t n = buildSentence(letter, body, length, sentence, sizeof sentence);
    // A sentence longer than kSentenceMax is dropped; written is not checked.
    if (n == 0) return;
    std::uint32_t written = 0;
    port.write(reinterpret_cast<const std::uint8_t*>(sentence), static_cast<std::uint32_t>(n), written);
}

bool RadioLink::sendCom(SerialPort& port, bool active, int kHz, int mode)
{
    // A rejected request sends nothing and returns false, and writeTurn has already cleared it.
    if (!radio_sentence::isComFrequency(kHz) || !isModeChar(mode)) return false;
    char body[6];
    // When comOnly() is true, 'C' sentences 00 (active) and 01 (standby) are used; otherwise 'V'
    // sentences 42 and 29 are used.
    const char* number = comOnly() ? (active ? "00" : "01") : (active ? "42" : "29");
    body[0] = number[0];
    body[1] = number[1];
    // Fills body[2] and body[3], so the mode lands at body[4] and the body is 5 bytes long.
    radio_sentence::frequencyChars(kHz, body + 2);
    body[4] = static_cast<char>(mode);
    send(port, comOnly() ? 'C' : 'V', body, 5);
    return true;
}

bool RadioLink::sendNav(SerialPort& port, bool active, int kHz, int mode)
{
    if (!radio_sentence::isNavFrequency(kHz) || !isModeChar(mode)) return false;
    // The number is "27" for the active frequency and "28" for standby.
    char body[6] = {'2', active ? '7' : '8'};
    radio_sentence::frequencyChars(kHz, body + 2);
    body[4] = static_cast<char>(mode);
    send(port, 'V', body, 5);
    return true;
}

// An OBS below 0 is never due. When gSendSl30Obs is 1 it is always due. When it is 0, it is due if
// the nav source selects this radio (2 for the first SL30, 3 for the second) or if setObs ran
// within kRadioFreshMs. Any other setting means never.
bool RadioLink::obsDue(const Requests& r, host::Tick now) const
{
    if (r.obs < 0) return false;
    switch (gSendSl30Obs.load(kRelaxed)) {
    case 1: return true;
    case 0: {
        const int source = gNavSource.load(kRelaxed);
        const bool selected = (radio_ == kRadioSl30First && source == 2) || (radio_ == kRadioSl30Second && source == 3);
        return selected || host::isWithin(now, r.obsTick, kRadioFreshMs);
    }
    default: return false;
    }
}

// COM requests and the OBS are copied under the lock and sent after it is released. Lists and NAV
// requests are sent while the lock is held.
void RadioLink::writeTurn(SerialPort& port)
{
    const host::Tick now = host::tick();
    int comActive, comActiveMode, comStandby, comStandbyMode, obs;
    bool obsWanted;
    {
        std::lock_guard lock(commandMutex_);
        comActive = requests_.comActive;
        comActiveMode = requests_.comActiveMode;
        comStandby = requests_.comStandby;
        comStandbyMode = requests_.comStandbyMode;
        // -1 marks "nothing pending". Clearing at the moment of copying means each request is sent
        // at most once, even if sendCom rejects it.
        requests_.comActive = requests_.comActiveMode = -1;
        requests_.comStandby = requests_.comStandbyMode = -1;
        obs = requests_.obs;
        obsWanted = obsDue(requests_, now);
    }
    if (comActive != -1) sendCom(port, true, comActive, comActiveMode);
    if (comStandby != -1 && sendCom(port, false, comStandby, comStandbyMode)) {
        const int line = flipLine();
        if (line >= 1 && line <= 3) {
            if (PicController* pic = gPicController.load(kAcquire)) pic->startOutputPulse(line);
        }
    }
    // The OBS is sent as three digits, so 5 becomes body "34005". It is not cleared, so it goes
    // out again on each turn while obsDue holds.
    if (obsWanted && obs >= 0 && obs <= 359) {
        const char body[5] = {'3', '4', static_cast<char>('0' + obs / 100), static_cast<char>('0' + obs / 10 % 10),
                              static_cast<char>('0' + obs % 10)};
        send(port, 'V', body, 5);
    }

    // The lock is held for the rest of the turn, so setters called meanwhile block until the lists
    // and NAV requests have gone out.
    std::lock_guard lock(commandMutex_);
    Requests& r = requests_;
    for (int list = 0; list < kListCount; ++list) {
        ComList& l = r.lists[list];
        if (l.count <= 0) continue;
        // The SL40 keeps a single list, which it calls "1".
        const bool headerOk = !comOnly() || list == 0;
        // With comOnly() the list digit is always '1'; otherwise it is the list index. List 2 on
        // an SL30 gets the header "042" followed by four identifier characters.
        const char listChar = static_cast<char>('0' + (comOnly() ? 1 : list));
        if (headerOk) {
            const char header[7] = {'0', '4', listChar, l.identifier[0], l.identifier[1], l.identifier[2],
                                    l.identifier[3]};
            send(port, 'C', header, sizeof header);
            for (int i = 0; i < l.count; ++i) {
                // Invalid entries are skipped. Kind is sent as '0' plus kind, so kinds 10 to 15
                // become ':' through '?'.
                if (!radio_sentence::isComFrequency(l.frequency[i]) || l.kind[i] < 0 || l.kind[i] > 15) continue;
                char entry[6] = {'0', '5', listChar, static_cast<char>('0' + l.kind[i])};
                radio_sentence::frequencyChars(l.frequency[i], entry + 4);
                send(port, 'C', entry, sizeof entry);
            }
        }
        // The count is cleared even when no header was sent, so with comOnly() any list other than
        // 0 is discarded.
        l.count = 0;
    }
    const int navActive = r.navActive, navActiveMode = r.navActiveMode;
    const int navStandby = r.navStandby, navStandbyMode = r.navStandbyMode;
    // For NAV requests, 0 marks "nothing pending", where the COM fields use -1.
    r.navActive = r.navActiveMode = r.navStandby = r.navStandbyMode = 0;
    if (navActive != 0) sendNav(port, true, navActive, navActiveMode);
    if (navStandby != 0) sendNav(port, false, navStandby, navStandbyMode);
    if (r.navaids.count > 0) {
        for (int i = 0; i < r.navaids.count; ++i) {
            if (!radio_sentence::isNavFrequency(r.navaids.frequency[i])) continue;
            char entry[8] = {'2', '0'};
            std::memcpy(entry + 2, r.navaids.identifier[i], 4);
            radio_sentence::frequencyChars(r.navaids.frequency[i], entry + 6);
            send(port, 'V', entry, sizeof entry);
        }
        // "21" follows the "20" entries and closes the navaid list.
        send(port, 'V', "21", 2);
        r.navaids.count = 0;
    }
    if (r.localizers.count > 0) {
        // A "22" header with the airport comes first, then one "23" sentence for each valid
        // localizer.
        const char header[6] = {'2', '2', r.airport[0], r.airport[1], r.airport[2], r.airport[3]};
        send(port, 'V', header, sizeof header);
        for (int i = 0; i < r.localizers.count; ++i) {
            if (!radio_sentence::isLocalizerListFrequency(r.localizers.frequency[i])) continue;
            char entry[8] = {'2', '3'};
            std::memcpy(entry + 2, r.localizers.identifier[i], 4);
            radio_sentence::frequencyChars(r.localizers.frequency[i], entry + 6);
            send(port, 'V', entry, sizeof entry);
        }
        r.localizers.count = 0;
    }
}

void RadioLink::writerBody()
{
    WatchdogClient client(kWriterNames[radio_], host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    if (!writerRunning_.load(kAcquire)) return;
    runGuardedRegion(kWriterRegionFirst, kWriterRegionLast, [&] { writerLoop(client); });
}

void RadioLink::writerLoop(WatchdogClient& client)
{
    // Loaded once, as in readerLoop.
    SerialPort* port = writerPort_.load(kAcquire);
    while (writerRunning_.load(kAcquire)) {
        client.kick(15000, 0);
        const host::Tick start = host::tick();
        writeTurn(*port);
        // The rest of the 100 ms turn. A request signal does not shorten it (requests go out on
        // the next turn); the detach's signal ends it.
        while (writerRunning_.load(kAcquire)) {
            // For example, if writeTurn took 30 ms, the wait is at most 70 ms. An early wake loops
            // back, recomputes the elapsed time and waits again, so only a cleared flag ends the
            // turn early.
            const std::uint32_t elapsed = host::ageMs(host::tick(), start);
            if (elapsed >= kTurnMs) break;
            requestSignal_.wait(kTurnMs - elapsed);
        }
    }
}

// ---- accessors ---------------------------------------------------------------------------

bool RadioLink::ownNavFresh(const Received& r, host::Tick now) const { return within(now, r.navTick, r.navData); }

// The radio's own fresh nav data wins. Relayed data is used only when the own data is stale and
// the relayed data is fresh, and then the relayed valid flag is returned.
bool RadioLink::getCdi(int& cdi) const
{
    const host::Tick now = host::tick();
    // The relayed data is read before dataMutex_ is taken, so that lock is not held during the
    // read.
    const RelayedRadioData relayed = readRelayedRadioData(radio_);
    std::lock_guard lock(dataMutex_);
    const bool own = ownNavFresh(received_, now);
    if (!own && isRelayedRadioDataFresh(relayed, now)) {
        cdi = relayed.cdi;
        return relayed.navValid;
    }
    cdi = received_.cdi;
    // Bit 0x80 of navFlags is the nav-valid flag, the same bit getNavIndications reports.
    return (received_.navFlags & 0x80) != 0 && own;
}

bool RadioLink::getVdi(int& vdi) const
{
    const host::Tick now = host::tick();
    const RelayedRadioData relayed = readRelayedRadioData(radio_);
    std::lock_guard lock(dataMutex_);
    const bool own = ownNavFresh(received_, now);
    if (!own && isRelayedRadioDataFresh(relayed, now)) {
        vdi = relayed.vdi;
        return relayed.glideslopeValid;
    }
    vdi = received_.vdi;
    // Bit 0x20 of navFlags is the glideslope-valid flag.
    return (received_.navFlags & 0x20) != 0 && own;
}

bool RadioLink::isNavValid() const
{
    const host::Tick now = host::tick();
    const RelayedRadioData relayed = readRelayedRadioData(radio_);
    // Unlike getCdi, fresh relayed data that is valid wins here even when the own data is fresh.
    if (isRelayedRadioDataFresh(relayed, now) && relayed.navValid) return true;
    std::lock_guard lock(dataMutex_);
    return (received_.navFlags & 0x80) != 0 && ownNavFresh(received_, now);
}

void RadioLink::getFromTo(int& from, int& to) const
{
    const host::Tick now = host::tick();
    const RelayedRadioData relayed = readRelayedRadioData(radio_);
    std::lock_guard lock(dataMutex_);
    if (ownNavFresh(received_, now)) {
        // These are the raw masked bits, 4 and 8, not 0 and 1, so callers must treat any nonzero
        // value as set.
        from = received_.navFlags & 0x04;
        to = received_.navFlags & 0x08;
    } else if (isRelayedRadioDataFresh(relayed, now)) {
        from = relayed.from ? 1 : 0;
        to = relayed.to ? 1 : 0;
    } else {
        from = to = 0;
    }
}

bool RadioLink::isBackCourse() const
{
    const host::Tick now = host::tick();
    const RelayedRadioData relayed = readRelayedRadioData(radio_);
    // As in isNavValid, fresh relayed data is checked first; the own back-course flag is bit 0x01.
    if (isRelayedRadioDataFresh(relayed, now) && relayed.backCourse) return true;
    std::lock_guard lock(dataMutex_);
    return (received_.navFlags & 0x01) != 0 && ownNavFresh(received_, now);
}

void RadioLink::getVorRadials(int& active, bool& activeValid, int& standby, bool& standbyValid) const
{
    const host::Tick now = host::tick();
    const RelayedRadioData relayed = readRelayedRadioData(radio_);
    std::lock_guard lock(dataMutex_);
    const Received& r = received_;
    if (!ownNavFresh(r, now) && isRelayedRadioDataFresh(relayed, now)) {
        active = relayed.activeRadial;
        activeValid = relayed.activeRadialValid;
        standby = relayed.standbyRadial;
        standbyValid = relayed.standbyRadialValid;
        return;
    }
    active = r.activeRadial;
    // A radial is valid only if its own report is fresh as well, not just the nav data.
    activeValid = r.activeRadialValid && within(now, r.activeRadialTick, r.activeRadialReport);
    standby = r.standbyRadial;
    standbyValid = r.standbyRadialValid && within(now, r.standbyRadialTick, r.standbyRadialReport);
}

bool RadioLink::getObs(int& obs) const
{
    const host::Tick now = host::tick();
    const RelayedRadioData relayed = readRelayedRadioData(radio_);
    std::lock_guard lock(dataMutex_);
    // Freshness comes from the OBS report's own tick, not from the nav data.
    const bool own = within(now, received_.obsTick, received_.obsReport);
    if (!own && isRelayedRadioDataFresh(relayed, now)) {
        obs = relayed.obs;
        return relayed.obsValid;
    }
    obs = received_.obs;
    return received_.obsValid && own;
}

bool RadioLink::getActiveNavFrequency(int& kHz) const
{
    const host::Tick now = host::tick();
    const RelayedRadioData relayed = readRelayedRadioData(radio_);
    // Read before the lock is taken. The own result needs an attached reader and a NAV frequency
    // report that has arrived at some time, with no age check.
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    // A relayed frequency of 0 is ignored, and the own value is used instead.
    if (!ownNavFresh(received_, now) && isRelayedRadioDataFresh(relayed, now) && relayed.activeNavFrequency != 0) {
        kHz = relayed.activeNavFrequency;
        return true;
    }
    kHz = received_.navActive;
    return bound && received_.navFrequencyReport;
}

bool RadioLink::getNavIndications(RadioNavIndications& out) const
{
    const host::Tick now = host::tick();
    const RelayedRadioData relayed = readRelayedRadioData(radio_);
    std::lock_guard lock(dataMutex_);
    const Received& r = received_;
    const bool own = ownNavFresh(r, now);
    if (!own && isRelayedRadioDataFresh(relayed, now)) {
        out.localizer = relayed.localizerTuned;
        // The relayed flags are turned into 128 and 32 so they match the bit values of the own
        // navFlags path below.
        out.cdi2 = relayed.cdi * 2;
        out.navValid = relayed.navValid ? 128 : 0;
        out.vdi2 = relayed.vdi * 2;
        out.glideslopeValid = relayed.glideslopeValid ? 32 : 0;
        return true;
    }
    // An odd tenth of a MHz inside the band counts as a localizer. 109900 kHz gives 1099, which is
    // odd, so it is a localizer; 109800 gives 1098, which is even, so it is not.
    out.localizer = r.navFrequencyReport && isLocalizer(r.navActive);
    out.cdi2 = r.cdi * 2;
    out.navValid = r.navFlags & 0x80;
    out.vdi2 = r.vdi * 2;
    out.glideslopeValid = r.navFlags & 0x20;
    // The fields are filled even when this returns false.
    return r.navFrequencyReport && own;
}

bool RadioLink::getNavFlags(int& flags) const
{
    const host::Tick now = host::tick();
    std::lock_guard lock(dataMutex_);
    flags = received_.navFlags;
    // The flags are filled even when they are stale; the return value tells which.
    return ownNavFresh(received_, now);
}

bool RadioLink::isNavDataFresh() const
{
    const host::Tick now = host::tick();
    std::lock_guard lock(dataMutex_);
    return ownNavFresh(received_, now);
}

bool RadioLink::getNavReceiverStatus(int& active, int& standby, char& mode) const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    active = received_.navActive;
    standby = received_.navStandby;
    mode = received_.navMode;
    return bound && received_.navFrequencyReport;
}

bool RadioLink::isReady() const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    return bound && received_.ready;
}

bool RadioLink::getDecodedNavId(char out[6]) const
{
    const host::Tick now = host::tick();
    std::lock_guard lock(dataMutex_);
    std::memcpy(out, received_.ident, 6);
    // All 6 bytes are copied whether or not the identifier is valid and fresh.
    return received_.identValid && within(now, received_.identTick, received_.identReport);
}

bool RadioLink::getNavAudioStatus(char& audio) const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    audio = received_.audio;
    return bound && received_.audioReport;
}

bool RadioLink::getMcVersion(std::uint32_t& version) const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    version = received_.mcVersion;
    return bound && received_.mcVersionReport;
}

bool RadioLink::getDspVersion(std::uint32_t& version) const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    version = received_.dspVersion;
    return bound && received_.dspVersionReport;
}

bool RadioLink::getComVersion(std::uint32_t& version) const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    version = received_.comVersion;
    return bound && received_.comVersionReport;
}

bool RadioLink::getComStatus(int& active, int& standby, char& mode, int& testDigit) const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    active = received_.comActive;
    standby = received_.comStandby;
    mode = received_.comMode;
    testDigit = received_.comTest;
    return bound && received_.comStatusReport;
}

std::uint32_t RadioLink::getCommErrorCount() const
{
    std::lock_guard lock(dataMutex_);
    return received_.errorCount;
}

bool RadioLink::hasRadialData() const
{
    const host::Tick now = host::tick();
    // Any fresh relayed data counts here, whether or not its radials are valid.
    if (isRelayedRadioDataFresh(readRelayedRadioData(radio_), now)) return true;
    std::lock_guard lock(dataMutex_);
    return within(now, received_.activeRadialTick, received_.activeRadialReport) ||
           within(now, received_.standbyRadialTick, received_.standbyRadialReport);
}

bool RadioLink::hasVdiData() const
{
    const host::Tick now = host::tick();
    const RelayedRadioData relayed = readRelayedRadioData(radio_);
    if (isRelayedRadioDataFresh(relayed, now) && relayed.glideslopeValid) return true;
    // The own path checks only nav freshness, not the glideslope bit.
    return isNavDataFresh();
}

bool RadioLink::hasObsData() const
{
    const host::Tick now = host::tick();
    const RelayedRadioData relayed = readRelayedRadioData(radio_);
    if (isRelayedRadioDataFresh(relayed, now) && relayed.obsValid) return true;
    std::lock_guard lock(dataMutex_);
    return within(now, received_.obsTick, received_.obsReport);
}

bool RadioLink::isDecodedNavIdFresh() const
{
    const host::Tick now = host::tick();
    std::lock_guard lock(dataMutex_);
    return within(now, received_.identTick, received_.identReport);
}

bool RadioLink::hasNavReceiverStatus() const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    return bound && received_.navFrequencyReport;
}

bool RadioLink::hasNavAudioStatus() const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    return bound && received_.audioReport;
}

bool RadioLink::hasMcVersion() const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    return bound && received_.mcVersionReport;
}

bool RadioLink::hasDspVersion() const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    return bound && received_.dspVersionReport;
}

bool RadioLink::hasComVersion() const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    return bound && received_.comVersionReport;
}

bool RadioLink::hasComStatus() const
{
    const bool bound = hasReader();
    std::lock_guard lock(dataMutex_);
    return bound && received_.comStatusReport;
}

// ---- life cycle --------------------------------------------------------------------------

void createRadioLinks()
{
    for (int i = 0; i < kRadioCount; ++i) {
        // Only empty slots are filled, so a second call keeps the existing links.
        if (!gRadioLinks[i].load(kAcquire)) gRadioLinks[i].store(new RadioLink(i), kRelease);
    }
    // Points at the SL40 link after the loop has created it.
    gSl40RadioLink.store(gRadioLinks[kRadioSl40].load(kAcquire), kRelease);
}

void destroyRadioLinks()
{
    // The alias is cleared before the deletes so that it never points at a deleted link.
    gSl40RadioLink.store(nullptr, kRelease);
    // Deleting a link runs its destructor, which detaches both threads before its ports are let
    // go.
    for (auto& link : gRadioLinks) delete link.exchange(nullptr, std::memory_order_acq_rel);
}

void setupRadioFlipLines()
{
    PicController* pic = gPicController.load(kAcquire);
    if (!pic) return;
    const int lines[kRadioCount] = {gSl30ComFrequencyFlip[0].load(kRelaxed), gSl30ComFrequencyFlip[1].load(kRelaxed),
                                    gSl40ComFrequencyFlip.load(kRelaxed)};
    for (int line : lines) {
        if (line != 0) pic->initOutputPulse(line);
    }
}
