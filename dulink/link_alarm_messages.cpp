/*
 * Encodes and decodes alarm-event and ACK-key messages. Each event is a big-endian alarm id and an
 * action byte, and inhibits also carry a duration code. Events are packed into as many messages as
 * needed. Receiving applies each event through gAlarmManager by id. Each leading zero byte of an
 * ACK-key message calls acknowledgeNextAlert.
 */
#include "dulink/link_alarm_messages.h"

#include "dulink/link_byte_order.h"
#include "dulink/link_message_builders.h"
#include "engine/alarm_manager.h"
#include "pfd/pfd_messages.h"

// Examples: 90000 ms gives 90; 600000 ms is capped at 253; 0xFFFFFFFF gives 0xFF. 0xFE is left for
// an inhibit at once.
std::uint8_t linkInhibitDurationCode(std::uint32_t durationMs)
{
    if (durationMs == 0xFFFFFFFFu) return 0xFF;
    const std::uint32_t seconds = durationMs / 1000;
    return static_cast<std::uint8_t>(seconds > 0xFD ? 0xFD : seconds);
}

void buildAlarmEventMessage(DULink& link, const LinkSnapshot& snap)
{
    std::uint8_t message[kLinkMaxMessage];
    linkbytes::ownHeader(link, message, kLinkAlarmEvents);
    std::size_t at = kLinkHeaderSize;
    for (const LinkAlarmEvent* e = snap.alarms; e; e = e->next) {
        // Only kinds 0 (acknowledge), 1 (timed inhibit) and 2 (inhibit at once) are encoded; any
        // other kind is skipped.
        if (e->kind > 2) continue;
        // Kind 0 is 3 bytes (id and action 0); kinds 1 and 2 are 4 bytes (id, action 1, code).
        const std::size_t size = e->kind == 0 ? 3 : 4;
        // When the event would not fit, the full message is queued and a new one reuses the header
        // already written.
        if (at + size > kLinkMaxMessage) {
            link.queueMessage(message, at, kLinkOwnTag);
            at = kLinkHeaderSize;
        }
        linkbytes::putBe16(message + at, e->alarmId);
        message[at + 2] = e->kind == 0 ? 0 : 1;
        if (e->kind == 1) message[at + 3] = linkInhibitDurationCode(e->durationMs);
        // Kinds 1 and 2 share action 1 on the wire; the code byte 0xFE tells the inhibit-at-once
        // apart.
        if (e->kind == 2) message[at + 3] = 0xFE;
        at += size;
    }
    // No message is queued when no event was encoded.
    if (at > kLinkHeaderSize) link.queueMessage(message, at, kLinkOwnTag);
}

void buildAckKeyMessage(DULink& link, const LinkSnapshot&)
{
    std::uint8_t message[kLinkHeaderSize + 1];
    linkbytes::ownHeader(link, message, kLinkAckKey);
    message[kLinkHeaderSize] = 0;
    link.queueMessage(message, sizeof message, kLinkOwnTag);
}

void receiveAlarmEvents(const std::uint8_t* payload, std::size_t length)
{
    AlarmManager* manager = gAlarmManager;
    std::size_t at = 0;
    while (at < length) {
        // A truncated record ends the walk, keeping the records already applied.
        if (length - at < 3) return;
        const std::uint32_t id = linkbytes::be16(payload + at);
        const std::uint8_t kind = payload[at + 2];
        if (kind == 0) {
            // Without an alarm manager, records are still stepped over but not applied.
            if (manager) manager->acknowledgeById(id);
            at += 3;
        } else if (kind == 1) {
            if (length - at < 4) return;
            const std::uint8_t code = payload[at + 3];
            if (manager) {
                if (code == 0xFE)
                    manager->inhibitAtOnceById(id);
                else if (code == 0xFF)
                    manager->inhibitById(id, 0xFFFFFFFFu);
                else
                    manager->inhibitById(id, code * 1000u);
            }
            at += 4;
        } else {
            // An unknown action has no known size, so the rest of the message is dropped.
            return;
        }
    }
}

void receiveAckKey(const std::uint8_t* payload, std::size_t length)
{
    // One acknowledgement per leading zero byte; the first non-zero byte ends the loop.
    for (std::size_t i = 0; i < length && payload[i] == 0; ++i) acknowledgeNextAlert();
}
