/*
 * Turns this display's autopilot engage state, key-chosen hold mode and four servo reports into
 * the 11-byte link payload, and applies a received payload to the same shared atomics.
 * buildAutopilotStatusMessage adds the own-unit broadcast header and queues the message, while
 * receiveAutopilotStatus runs on the reader thread. Encoding clears the hold-mode-changed latch,
 * so a key change sets bit 1 only in the next send.
 */
#include "dulink/link_autopilot_messages.h"

#include "dulink/link_message_builders.h"
#include "host/memory_order.h"
#include "pfd/servo_link.h"
#include "settings/autopilot_state.h"

#include <cstring>

namespace {

// The report flag bits that travel: drives it, current, engaged, fault latched, inhibited.
constexpr std::uint8_t kAutopilotReportBits = 0x01 | 0x02 | 0x04 | 0x20 | 0x40;

}  // namespace

void encodeAutopilotStatus(std::uint8_t (&payload)[kLinkAutopilotPayload])
{
    std::memset(payload, 0, sizeof payload);
    std::uint8_t flags = 0;
    if (gAutopilotEngageState.load(kRelaxed) == 3) flags |= 1;
    if (gAutopilotStatusChanged.exchange(0, std::memory_order_acq_rel) != 0) flags |= 2;
    payload[1] = flags;
    const int hold = gHeadingHoldMode.load(kRelaxed);
    // A hold mode outside 0 to 3 is sent as 0, so the receiver's range check always passes.
    payload[2] = static_cast<std::uint8_t>(hold >= 0 && hold <= 3 ? hold : 0);
    // Without a servo link the servo bytes stay zero from the memset, so receivers see bit 1 clear
    // and skip every servo.
    if (ServoLink* servo = gServoLink.load(kAcquire)) {
        for (int a = 0; a < 4; ++a) {
            const ServoStateReport report = servo->buildStateReport(a);
            payload[3 + 2 * a] = static_cast<std::uint8_t>(report.flags() & kAutopilotReportBits);
            payload[4 + 2 * a] = report.bytes[4];
        }
    }
}

void buildAutopilotStatusMessage(DULink& link, const LinkSnapshot&)
{
    std::uint8_t message[kLinkHeaderSize + kLinkAutopilotPayload] = {
        static_cast<std::uint8_t>(link.unitNumber()), kLinkBroadcast, kLinkInitialHops, kLinkAutopilotStatus};
    std::uint8_t payload[kLinkAutopilotPayload];
    encodeAutopilotStatus(payload);
    std::memcpy(message + kLinkHeaderSize, payload, sizeof payload);
    link.queueMessage(message, sizeof message, kLinkOwnTag);
}

void receiveAutopilotStatus(const std::uint8_t* payload, std::size_t payloadLength)
{
    // Only version byte 0 is accepted; a shorter payload still applies whatever flags and hold
    // byte it carries.
    if (payloadLength < 1 || payload[0] != 0) return;
    const std::uint8_t flags = payloadLength >= 2 ? payload[1] : 0;
    if (flags & 1) {
        // Engaged by a key on the other display: a servo-button engage here shows as just
        // disengaged.
        int engaged = 1;
        // Moves only state 1 to 2; any other engage state is left alone.
        gAutopilotEngageState.compare_exchange_strong(engaged, 2, kRelaxed);
    }
    if ((flags & 2) && payloadLength >= 3 && payload[2] <= 3) {
        const int hold = payload[2];
        gHeadingHoldMode.store(hold, kRelaxed);
        if (hold >= 2) {
            gVerticalHoldMode.store(8, kRelaxed);
            gHoldModeFlags.store(0, kRelaxed);
        }
    }
    // Servo reports are read only from a full 11-byte payload.
    if (payloadLength < kLinkAutopilotPayload) return;
    ServoLink* servo = gServoLink.load(kAcquire);
    if (servo == nullptr) return;
    bool drivenThere = false;
    for (int a = 0; a < 4; ++a) {
        const std::uint8_t reportFlags = payload[3 + 2 * a];
        if (reportFlags & 1) drivenThere = true;
        if ((reportFlags & 2) == 0) continue;
        // The value goes back into byte 4, the same report byte the sender took it from.
        std::uint8_t report[8] = {reportFlags, 0, 0, 0, payload[4 + 2 * a], 0, 0, 0};
        servo->acceptRemoteState(a, report);
    }
    // Remote presence is noted once if the other display drives any servo.
    if (drivenThere) servo->noteRemotePresence();
}
