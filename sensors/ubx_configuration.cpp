// The u-blox configuration thread of a GpsReceiver and the UBX messages it sends. The thread keeps
// the receiver on UBX navigation and monitor messages at fixed rates (NMEA sentences off), four
// solutions a second, airborne navigation settings and SBAS. It learns the receiver's settings by
// polling; the replies come back through the reader thread's UBX handlers, which set bits of the
// configuration-needed word and record the acknowledgements.

#include "sensors/ubx_configuration.h"

#include "base/serial_port.h"
#include "sensors/gps_receiver.h"
#include "settings/gps_config_request.h"

#include "host/time.h"

#include <cstring>
#include <mutex>

namespace {

// The class and ids of the configuration messages. sendAndAwaitAck passes the same pair to
// expectUbxAck, so only an acknowledgement naming that message is accepted.
constexpr std::uint8_t kClassCfg = 0x06;
constexpr std::uint8_t kIdPrt = 0x00;
constexpr std::uint8_t kIdMsg = 0x01;
constexpr std::uint8_t kIdRate = 0x08;
constexpr std::uint8_t kIdSbas = 0x16;
constexpr std::uint8_t kIdNav2 = 0x1A;
constexpr std::uint8_t kClassNmea = 0xF0;
// The NMEA class 0xF0 ids 0 to 10; applyMessageRates sets each of them to rate 0 on every port.
constexpr int kNmeaIds = 11;  // the standard sentences, ids 0 to 10
// Each apply step sends at most kTries times and waits up to kAckWaitMs after each send, so an
// unanswered step gives up after about 3 s.
constexpr int kTries = 3;
constexpr std::uint32_t kAckWaitMs = 1000;
constexpr std::uint32_t kSleepMs = 1000;
// A Garmin status sentence heard within the last 125 s makes the thread stand aside for 60
// one-second sleeps.
constexpr std::uint32_t kGarminHeardMs = 125000;
constexpr int kStandAsideSleeps = 60;
// Once configured, the thread sleeps 5 s and then polls the rate again.
constexpr int kConfiguredSleeps = 5;
constexpr char kFactoryReset[] = "$PGRMO,,4\r\n";

// Returns the requested length, not the count written. A frame the port did not send only shows up
// as a missing acknowledgement.
std::size_t writeFrame(SerialPort& port, const std::uint8_t* buffer, std::size_t length)
{
    std::uint32_t written = 0;
    (void)port.write(buffer, static_cast<std::uint32_t>(length), written);
    return length;
}

// A poll is a frame with no payload: begin returns 6 and finish writes length 0 plus the two
// checksum bytes, so 8 bytes go out.
std::size_t sendPoll(SerialPort& port, std::uint8_t* buffer, std::uint8_t messageClass, std::uint8_t id)
{
    const std::size_t n = ubxBeginFrame(buffer, messageClass, id);
    return writeFrame(port, buffer, ubxFinishFrame(buffer, n));
}

// The payload is copied after the 6-byte header. 6 + size + 2 must fit in the caller's buffer, for
// example 48 bytes for the 40-byte navigation settings.
std::size_t sendPayload(SerialPort& port, std::uint8_t* buffer, std::uint8_t messageClass, std::uint8_t id,
                        const std::uint8_t* payload, std::size_t size)
{
    std::size_t n = ubxBeginFrame(buffer, messageClass, id);
    std::memcpy(buffer + n, payload, size);
    n += size;
    return writeFrame(port, buffer, ubxFinishFrame(buffer, n));
}

}  // namespace

// Bytes 4 and 5, the length, are left for ubxFinishFrame, which can only fill them once the
// payload is in place.
std::size_t ubxBeginFrame(std::uint8_t* buffer, std::uint8_t messageClass, std::uint8_t id)
{
    buffer[0] = 0xB5;
    buffer[1] = 0x62;
    buffer[2] = messageClass;
    buffer[3] = id;
    return 6;
}

std::size_t ubxFinishFrame(std::uint8_t* buffer, std::size_t length)
{
    // Example: a 40-byte payload arrives as length 46, giving length bytes 40 and 0, and the
    // checksum then goes to bytes 46 and 47.
    const std::size_t payload = length - 6;
    buffer[4] = static_cast<std::uint8_t>(payload & 0xFF);
    buffer[5] = static_cast<std::uint8_t>((payload >> 8) & 0xFF);
    // The sums start at byte 2, so they cover class, id, length and payload but not the sync
    // bytes. The length bytes are written just before because they are part of the sum.
    std::uint8_t a = 0, b = 0;
    for (std::size_t i = 2; i < length; ++i) {
        a = static_cast<std::uint8_t>(a + buffer[i]);
        b = static_cast<std::uint8_t>(b + a);
    }
    buffer[length] = a;
    buffer[length + 1] = b;
    return length + 2;
}

std::size_t sendUbxCfgPrt(SerialPort& port, std::uint8_t* buffer)
{
    return sendPoll(port, buffer, kClassCfg, kIdPrt);
}

std::size_t sendUbxCfgRate(SerialPort& port, std::uint8_t* buffer, const std::uint8_t* settings)
{
    if (!settings) return sendPoll(port, buffer, kClassCfg, kIdRate);
    return sendPayload(port, buffer, kClassCfg, kIdRate, settings, ubx::kRateSettingsSize);
}

std::size_t sendUbxCfgMsg(SerialPort& port, std::uint8_t* buffer, bool poll, std::uint8_t messageClass,
                          std::uint8_t id, const std::uint8_t* rates)
{
    // The payload starts with class and id. A poll sends only these 2 bytes, while a set adds one
    // rate per port.
    std::uint8_t payload[2 + ubx::kPorts] = {messageClass, id};
    if (poll) return sendPayload(port, buffer, kClassCfg, kIdMsg, payload, 2);
    std::memcpy(payload + 2, rates, ubx::kPorts);
    return sendPayload(port, buffer, kClassCfg, kIdMsg, payload, sizeof payload);
}

std::size_t sendUbxCfgNav2(SerialPort& port, std::uint8_t* buffer, const std::uint8_t* kept)
{
    if (!kept) return sendPoll(port, buffer, kClassCfg, kIdNav2);
    // Payload bytes that are not kept stay zero. kept uses the parser's compact record: kept 0 is
    // payload 0, kept 1-4 are payload 4-7, kept 8-17 stay at 8-17, kept 18-25 are payload 20-27
    // and kept 26 is payload 28. Kept bytes 5-7 and 27 are not sent.
    std::uint8_t payload[40] = {};
    payload[0] = kept[0];
    std::memcpy(payload + 4, kept + 1, 4);    // payload 4-7
    std::memcpy(payload + 8, kept + 8, 10);   // payload 8-17
    std::memcpy(payload + 20, kept + 18, 8);  // payload 20-27
    payload[28] = kept[26];
    return sendPayload(port, buffer, kClassCfg, kIdNav2, payload, sizeof payload);
}

std::size_t sendUbxCfgSbas(SerialPort& port, std::uint8_t* buffer, const std::uint8_t* settings)
{
    if (!settings) return sendPoll(port, buffer, kClassCfg, kIdSbas);
    return sendPayload(port, buffer, kClassCfg, kIdSbas, settings, ubx::kSbasSettingsSize);
}

std::size_t sendUbxMonVer(SerialPort& port, std::uint8_t* buffer)
{
    return sendPoll(port, buffer, 0x0A, 0x04);
}

// ---- The configuration thread -------------------------------------------------------------------

bool GpsReceiver::sleepWhileWriterRuns(int seconds, bool stopOnResetRequest)
{
    // Sleeps in 1 s steps, so a stopped writer, or a reset request for this side when asked, ends
    // the wait within a second. Returns false once the writer has stopped and true otherwise,
    // including when a request ended the wait.
    for (int i = 0; i < seconds; ++i) {
        if (!isWriterRunning()) return false;
        if (stopOnResetRequest && gGpsFactoryResetRequest.load(std::memory_order_relaxed) == side_ + 1) return true;
        host::sleep(kSleepMs);
    }
    return isWriterRunning();
}

// Waits up to 1000 ms for the answer to the message named by expectUbxAck: true for its ACK-ACK;
// its ACK-NAK, silence, or any other acknowledgement count as not acknowledged.
bool GpsReceiver::awaitUbxAck()
{
    // The 1000 ms run from this first tick, so each wake only waits for the time left: after a
    // wake at 300 ms with no answer yet, the next wait is 700 ms.
    const host::Tick start = host::tick();
    for (;;) {
        if (!isWriterRunning()) return false;
        const int result = expectedUbxAckResult();
        // 0 means no answer yet. Any other result ends the wait, and only 1 counts as
        // acknowledged.
        if (result != 0) return result == 1;
        const std::uint32_t elapsed = host::ageMs(host::tick(), start);
        if (elapsed >= kAckWaitMs) return false;
        ackEvent_.wait(kAckWaitMs - elapsed);
    }
}

template <class Send>
bool GpsReceiver::sendAndAwaitAck(std::uint8_t messageClass, std::uint8_t id, Send&& send)
{
    SerialPort* port = writePort_.load(std::memory_order_acquire);
    // With no write port nothing is sent and no expectation is set.
    if (!port) return false;
    expectUbxAck(messageClass, id);  // right before the send, so nothing earlier can answer it
    send(*port);
    return awaitUbxAck();
}

// Each try reads the kept settings again, so a newer report from the receiver is the one changed.
// Only the dynamic model, payload 7 and payload 17 bit 0 differ from what the receiver reported.
bool GpsReceiver::applyNavEngine(std::uint8_t* frame)
{
    for (int t = 0; t < kTries && isWriterRunning(); ++t) {
        std::uint8_t kept[ubx::kNavEngineSettingsSize];
        copyNavEngineSettings(kept);
        kept[0] = 6;                                         // payload 0: dynamic model
        kept[4] = 2;                                         // payload 7
        kept[17] = static_cast<std::uint8_t>(kept[17] | 1);  // payload 17 bit 0
        if (sendAndAwaitAck(kClassCfg, kIdNav2, [&](SerialPort& port) { sendUbxCfgNav2(port, frame, kept); })) {
            clearConfigurationNeeded(kUbxNeedNavEngine);
            return true;
        }
    }
    return false;
}

bool GpsReceiver::applySbas(std::uint8_t* frame)
{
    for (int t = 0; t < kTries && isWriterRunning(); ++t) {
        std::uint8_t kept[ubx::kSbasSettingsSize];
        copySbasSettings(kept);
        // The bits are ORed in, so usage bits the receiver already had stay set.
        kept[0] = static_cast<std::uint8_t>(kept[0] | 1);  // mode: enabled
        kept[1] = static_cast<std::uint8_t>(kept[1] | 7);  // usage: ranging, corrections, integrity
        // kept[2] is clamped to 1..3: 0 becomes 1, 5 becomes 3, and 1 to 3 stay as they are.
        if (kept[2] == 0) kept[2] = 1;
        if (kept[2] > 3) kept[2] = 3;
        if (sendAndAwaitAck(kClassCfg, kIdSbas, [&](SerialPort& port) { sendUbxCfgSbas(port, frame, kept); })) {
            clearConfigurationNeeded(kUbxNeedSbas);
            return true;
        }
    }
    return false;
}

bool GpsReceiver::applyRate(std::uint8_t* frame)
{
    // Period 250 ms (250, 0 as a little-endian u16), rate 1, reference 0, which gives four
    // solutions a second.
    static constexpr std::uint8_t kRate[ubx::kRateSettingsSize] = {250, 0, 1, 0, 0, 0};
    for (int t = 0; t < kTries && isWriterRunning(); ++t) {
        if (sendAndAwaitAck(kClassCfg, kIdRate, [&](SerialPort& port) { sendUbxCfgRate(port, frame, kRate); })) {
            clearConfigurationNeeded(kUbxNeedRate);
            return true;
        }
    }
    return false;
}

bool GpsReceiver::applyMessageRates(std::uint8_t* frame)
{
    auto setRates = [&](std::uint8_t messageClass, std::uint8_t id, const std::uint8_t* rates) {
        for (int t = 0; t < kTries && isWriterRunning(); ++t) {
            if (sendAndAwaitAck(kClassCfg, kIdMsg,
                                [&](SerialPort& port) { sendUbxCfgMsg(port, frame, false, messageClass, id, rates); }))
                return true;
        }
        return false;
    };
    bool all = true;
    static constexpr std::uint8_t kOff[ubx::kPorts] = {};
    // setRates is called before the && so every message is still tried after one has failed; a
    // failure only leaves kUbxNeedMessageRates set.
    for (int id = 0; id < kNmeaIds; ++id) all = setRates(kClassNmea, static_cast<std::uint8_t>(id), kOff) && all;
    // Only the receiver's own port gets the table's rate; the other ports get 0, so these messages
    // come out on this port alone.
    const int index = ubxPortIndex();
    for (const ubx::MessageRate& entry : ubx::kMessageRates) {
        std::uint8_t rates[ubx::kPorts] = {};
        rates[index] = entry.rate;
        all = setRates(entry.messageClass, entry.id, rates) && all;
    }
    if (all) clearConfigurationNeeded(kUbxNeedMessageRates);
    return all;
}

void GpsReceiver::configure()
{
    // This bit makes the configured test at step 5 fail until step 6 has run once, so every
    // setting is polled at least once after start.
    markConfigurationNeeded(kUbxNeedFirstPass);
    // One frame buffer serves every send of this thread, one message at a time.
    std::uint8_t frame[kUbxFrameBufferSize];
    const int number = side_ + 1;
    while (isWriterRunning()) {
        SerialPort* port = writePort_.load(std::memory_order_acquire);
        if (!port) return;

        // 1. The pilot's configuration reset, once.
        int request = number;
        // The request is cleared only when it names this receiver (side_ + 1). The reset is
        // therefore sent once, and a request for the other receiver is left for its own thread.
        if (gGpsFactoryResetRequest.compare_exchange_strong(request, 0, std::memory_order_acq_rel)) {
            // sizeof - 1 leaves out the string's terminating NUL.
            writeFrame(*port, reinterpret_cast<const std::uint8_t*>(kFactoryReset), sizeof kFactoryReset - 1);
        }

        // 2. A receiver heard sending the Garmin status sentence is left alone.
        host::Tick statusTick = 0;
        {
            // The status tick is shared with the reader thread, so it is read under its mutex.
            std::lock_guard lock(status.mutex);
            statusTick = status.tick;
        }
        // A tick of 0 means the sentence has never been heard.
        if (statusTick != 0 && host::isWithin(host::tick(), statusTick, kGarminHeardMs)) {
            // Passing true lets a reset request for this receiver cut the stand-aside short, so
            // the reset goes out on the next pass.
            sleepWhileWriterRuns(kStandAsideSleeps, true);
            continue;
        }

        // 3. The version, until the receiver has told it.
        if (ubxMonitor().versionTick == 0) {
            // MON-VER is sent without waiting for an answer, and the loop moves straight on to the
            // rate poll. It is asked again on every pass until versionTick is set.
            expectUbxAck(0, 0);
            sendUbxMonVer(*port, frame);
        }

        // 4. The measurement rate: its report sets the rate bit when it is not ours.
        if (!sendAndAwaitAck(kClassCfg, kIdRate, [&](SerialPort& p) { sendUbxCfgRate(p, frame, nullptr); })) continue;

        // 5. Configured: look again in 5 s.
        if (configurationNeeded() == 0) {
            // A configured receiver is still polled for its rate on each pass, so a changed rate
            // is noticed within about 5 s.
            sleepWhileWriterRuns(kConfiguredSleeps, false);
            continue;
        }

        // 6. The other settings; their reports set the needed bits. The first one unanswered
        // starts the pass again.
        clearConfigurationNeeded(kUbxNeedFirstPass);
        // A failed poll returns to step 1 straight away, without the 1 s sleep of step 11.
        if (!sendAndAwaitAck(kClassCfg, kIdPrt, [&](SerialPort& p) { sendUbxCfgPrt(p, frame); })) continue;
        if (!sendAndAwaitAck(kClassCfg, kIdNav2, [&](SerialPort& p) { sendUbxCfgNav2(p, frame, nullptr); })) continue;
        if (!sendAndAwaitAck(kClassCfg, kIdSbas, [&](SerialPort& p) { sendUbxCfgSbas(p, frame, nullptr); })) continue;
        if (!sendAndAwaitAck(kClassCfg, kIdMsg,
                             [&](SerialPort& p) { sendUbxCfgMsg(p, frame, true, 0x01, 0x12, nullptr); }))
            continue;

        // 7-10. The changes, each tried 3 times; its bit stays set until acknowledged.
        if (configurationNeeded() & kUbxNeedNavEngine) applyNavEngine(frame);
        // The apply steps run one after another whatever the result of the previous one. A failed
        // step keeps its bit, so the next pass polls again and retries.
        if (configurationNeeded() & kUbxNeedSbas) applySbas(frame);
        if (configurationNeeded() & kUbxNeedRate) applyRate(frame);
        if (configurationNeeded() & kUbxNeedMessageRates) applyMessageRates(frame);

        // 11.
        sleepWhileWriterRuns(1, false);
    }
}
