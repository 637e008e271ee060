/*
 * Runs a simulated panel radio on one link with two threads that the constructor starts. The
 * sender thread copies the shared state each period, optionally replaces the radials with station
 * values and the CDI/VDI with a sine script, and writes "$PMRR" sentences. The receiver thread
 * assembles incoming sentences byte by byte, decodes them, applies good frequency and OBS requests
 * to the same state, and records every sentence for waiters. mutex_ guards the state and the
 * received list; writeMutex_ only keeps whole sentences from interleaving on the link.
 */
#include "sim/radio_sim.h"

#include "sim/radio_stations.h"

#include "host/time.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace sim {
namespace {

// Each nibble becomes 0x30 plus its value, so nibbles above 9 come out as ':' to '?': 0xA5 gives
// ":5". Masking first means a negative value sends its low byte.
std::string hexByte(int v)
{
    const int b = v & 0xFF;
    return {static_cast<char>(0x30 + (b >> 4)), static_cast<char>(0x30 + (b & 0x0F))};
}

// 121500 gives 121 - 48 = 73 and 500 / 25 + 48 = 68, the characters "ID". Steps finer than 25 kHz
// are lost.
std::string freq(int kHz)
{
    return {static_cast<char>(kHz / 1000 - 48), static_cast<char>(kHz % 1000 / 25 + 48)};
}

// Inverse of freq: "ID" gives (73 + 48) * 1000 + (68 - 48) * 25 = 121500.
int unfreq(char mhz, char khz) { return (static_cast<unsigned char>(mhz) + 48) * 1000 + (khz - 48) * 25; }

// Zero-padded decimal, so digits(7, 3) is "007". A negative value becomes all zeros, and a longer
// number keeps only its first width characters.
std::string digits(int value, int width)
{
    char b[16];
    std::snprintf(b, sizeof b, "%0*d", width, value < 0 ? 0 : value);
    return std::string(b).substr(0, static_cast<std::size_t>(width));
}

std::string ident5(const std::string& id)
{
    std::string s = id.substr(0, 5);
    s.resize(5, ' ');
    return s;
}

}  // namespace

// The body begins with the two-digit number, so the sum covers the number and the payload, the
// same bytes decode sums. hexByte keeps the low byte, which makes it the sum modulo 256. A delta
// of 1 gives a checksum that decode marks bad.
std::string RadioSim::sentence(char letter, const std::string& body, int checksumDelta)
{
    int sum = 0;
    for (unsigned char c : body) sum += c;
    return std::string("$PMRR") + letter + body + hexByte(sum + checksumDelta) + "\r\n";
}

bool RadioSim::decode(const std::string& raw, RadioSimSentence& out)
{
    out = RadioSimSentence{};
    out.raw = raw;
    // "$PMRR" L N N ... C C CR LF: at least 12 bytes.
    if (raw.size() < 12 || raw.compare(0, 5, "$PMRR") != 0 || raw.compare(raw.size() - 2, 2, "\r\n") != 0)
        return false;
    out.letter = raw[5];
    if (raw[6] < '0' || raw[6] > '9' || raw[7] < '0' || raw[7] > '9') return false;
    out.number = (raw[6] - '0') * 10 + (raw[7] - '0');
    const std::size_t end = raw.size() - 4;  // the checksum characters
    out.payload = raw.substr(8, end - 8);
    int sum = 0;
    // A checksum mismatch still returns true, with checksumOk false; false is returned only for a
    // wrong shape.
    for (std::size_t i = 6; i < end; ++i) sum += static_cast<unsigned char>(raw[i]);
    out.checksumOk = raw.compare(end, 2, hexByte(sum)) == 0;
    return true;
}

RadioSim::RadioSim(std::unique_ptr<SimLink> link, RadioSimConfig config) : link_(std::move(link)), config_(config)
{
    // The threads run at once, so they rely on every other member being built first; the thread
    // members are declared last.
    sender_.start(config_.sl40 ? "RadioSim::SL40" : "RadioSim::SL30", [this] { senderLoop(); });
    receiver_.start("RadioSim::receiver", [this] { receiverLoop(); });
}

RadioSim::~RadioSim()
{
    running_.store(false);
    sender_.wait(host::kInfinite);
    receiver_.wait(host::kInfinite);
}

RadioSimState RadioSim::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void RadioSim::setState(const RadioSimState& state)
{
    std::lock_guard lock(mutex_);
    state_ = state;
}

std::vector<RadioSimSentence> RadioSim::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

bool RadioSim::waitUntil(const std::function<bool(const std::vector<RadioSimSentence>&)>& pred,
                         std::uint32_t timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // pred runs under mutex_, and the receiver notifies after each sentence it appends.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(received_); });
}

void RadioSim::send(char letter, const std::string& body)
{
    // exchange reads and clears the flag in one step, so only one sentence gets the wrong
    // checksum, even when two threads send.
    const int delta = breakNext_.exchange(false) ? 1 : 0;
    const std::string s = sentence(letter, body, delta);
    // Keeps a sendErrorReport call on another thread from splicing its bytes into the sender
    // thread's sentence.
    std::lock_guard lock(writeMutex_);
    link_->write({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    sent_.fetch_add(1);
}

// digits keeps only the first character, so 12 sends "1".
void RadioSim::sendErrorReport(int digit) { send('V', "27" + digits(digit, 1)); }

void RadioSim::readStations(RadioSimState& s, FlightSource& flight, host::Tick start)
{
    // The flight time is startSeconds plus the layer-clock time since the sender started.
    const FlightState at = flight.advanceTo(config_.startSeconds + host::ageMs(host::tick(), start) / 1000.0);
    // The radial is written only when the station is known and in range, so an invalid one keeps
    // its last value. The station is returned only when it is valid.
    auto radial = [&](int frequencyKhz, int& tenths, bool& valid) {
        const RadioStation* station = findRadioStation(frequencyKhz);
        const std::optional<int> r =
            station ? stationRadialTenths(*station, at.latitudeDeg, at.longitudeDeg) : std::nullopt;
        valid = r.has_value();
        if (r) tenths = *r;
        return valid ? station : nullptr;
    };
    std::lock_guard lock(mutex_);
    RadioSimState& st = state_;
    // The identifier changes only while the active station gives a radial.
    if (const RadioStation* active = radial(st.navActive, st.activeRadial, st.radialValid)) st.ident = active->ident;
    radial(st.navStandby, st.standbyRadial, st.standbyRadialValid);
    // The results go into state_, so state() shows them, and also into the snapshot about to be
    // sent.
    s.activeRadial = st.activeRadial, s.radialValid = st.radialValid, s.ident = st.ident;
    s.standbyRadial = st.standbyRadial, s.standbyRadialValid = st.standbyRadialValid;
}

void RadioSim::senderLoop()
{
    const host::Tick start = host::tick();
    std::shared_ptr<FlightSource> flight = config_.flight;
    if (config_.stationRadials && !flight) flight = std::make_shared<ScriptedFlight>();
    for (std::uint32_t turn = 0; running_.load() && !link_->stopped(); ++turn) {
        RadioSimState s = state();
        if (config_.stationRadials) readStations(s, *flight, start);
        if (config_.scripted) {
            const double t = host::ageMs(host::tick(), start) / 1000.0;
            // The CDI swings ±60 over about 94 s (2π·15). The VDI swings ±40 over about 157 s.
            s.cdi = static_cast<int>(std::lround(60.0 * std::sin(t / 15.0)));
            s.vdi = static_cast<int>(std::lround(40.0 * std::sin(t / 25.0)));
        }
        // Turn 0 and every fifth turn after it carry the slow sentences, which is once a second at
        // 200 ms.
        const bool slow = turn % 5 == 0;
        if (config_.sl40) {
            send('C', "01" + freq(s.comActive) + freq(s.comStandby) + s.comMode + "0");
            if (slow) send('C', "031042");
        } else {
            // The VDI goes out negated, as its low byte: 40 becomes -40, which is 0xD8, sent as
            // "=8".
            send('V', "21" + hexByte(s.cdi) + hexByte(-s.vdi) + hexByte(s.navFlags));
            send('V', std::string("22") + (s.obsValid ? 'V' : '0') + digits(s.obs, 3));
            send('V', std::string("23") + (s.radialValid ? 'V' : '0') + digits(s.activeRadial, 4));
            // Without station radials, the standby radial's validity follows the active one's.
            const bool standbyValid = config_.stationRadials ? s.standbyRadialValid : s.radialValid;
            send('V', std::string("24") + (standbyValid ? 'V' : '0') + digits(s.standbyRadial, 4));
            if (slow) {
                send('V', "20");
                send('V', "25V" + ident5(s.ident));
                send('V', "28" + freq(s.navActive) + freq(s.navStandby) + s.navMode);
                send('V', "29I");
                send('V', "300212R");
                send('V', "310105R");
            }
        }
        // Sleeps in 20 ms slices so a stop is noticed quickly. This rounds the period up to a
        // multiple of 20.
        for (std::uint32_t waited = 0; waited < config_.periodMs && running_.load(); waited += 20) host::sleep(20);
    }
}

void RadioSim::receiverLoop()
{
    std::string line;
    std::uint8_t buffer[64];
    while (running_.load() && !link_->stopped()) {
        const std::size_t n = link_->read(buffer, 100);
        for (std::size_t i = 0; i < n; ++i) {
            const char c = static_cast<char>(buffer[i]);
            // A '$' always restarts the sentence; bytes before the first '$' are skipped.
            if (c == '$') line.clear();
            if (line.empty() && c != '$') continue;
            line += c;
            // A sentence longer than 80 characters is dropped, and bytes are skipped until the
            // next '$'.
            if (line.size() > 80) {
                line.clear();
                continue;
            }
            if (c != '\n') continue;
            RadioSimSentence s;
            // The result is ignored. A rejected sentence keeps checksumOk false, so it is recorded
            // but never acted on.
            decode(line, s);
            line.clear();
            if (s.checksumOk) act(s);
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(s));
            changed_.notify_all();
        }
    }
}

void RadioSim::act(const RadioSimSentence& s)
{
    const std::string& p = s.payload;
    std::lock_guard lock(mutex_);
    RadioSimState& st = state_;
    // Each request needs exactly three payload characters. OBS reads them as decimal degrees,
    // while V27 and V28 set NAV active and standby.
    if (s.letter == 'V' && s.number == 34 && p.size() == 3) {
        st.obs = std::atoi(p.c_str());
    } else if (s.letter == 'V' && (s.number == 27 || s.number == 28) && p.size() == 3) {
        (s.number == 27 ? st.navActive : st.navStandby) = unfreq(p[0], p[1]);
    } else if (p.size() == 3 && ((s.letter == 'V' && (s.number == 42 || s.number == 29)) ||
                                 (s.letter == 'C' && (s.number == 0 || s.number == 1)))) {
        // V42 and C0 set the active COM, V29 and C1 the standby. Only the first two characters
        // pass through unfreq.
        const bool active = s.number == 42 || s.number == 0;
        (active ? st.comActive : st.comStandby) = unfreq(p[0], p[1]);
    }
}

}  // namespace sim
