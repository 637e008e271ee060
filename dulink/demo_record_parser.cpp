/*
 * Checks and reads a recording's record stream and applies its text records. DemoRecordingCheck
 * and DemoRecordParser both walk the same four-stage record layout (channel, tick, length, data)
 * and keep their position in members, so one record may straddle any number of fed blocks. The
 * check only counts whole records and rejects bad headers, while the parser reports each stage to
 * a DemoRecordSink. DemoTextRecord gathers a text record's bytes; applyDemoTextRecord then turns
 * the finished record into a settings or state change, with DemoPassState carrying what earlier
 * records of the same pass did. DemoPlaybackTiming turns successive record ticks into play, wait
 * or end verdicts.
 */
#include "dulink/demo_record_parser.h"

#include "host/numbers.h"
#include "host/time.h"
#include "pfd/navigation_source.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_state.h"
#include "settings/settings_store.h"
#include "settings/state_saver.h"

#include <algorithm>
#include <string>

void DemoRecordingCheck::feed(const std::uint8_t* bytes, std::size_t count)
{
    // The channels a recorder writes, and the longest data a record holds.
    constexpr auto channelKnown = [](int c) { return (c >= 1 && c <= 20) || c == 103; };
    // A header is 9 bytes (1 channel, 4 tick, 4 length), so the longest data, 262135 bytes, fills
    // a 262144-byte chunk exactly.
    constexpr std::uint32_t kLongestData = 262144 - 9;
    std::size_t at = 0;
    // Once bad_ is set it is never cleared, so every later feed returns at once.
    while (at < count && !bad_) {
        switch (state_) {
        case 0:
            if (!channelKnown(bytes[at++])) {
                bad_ = true;
                break;
            }
            state_ = 1;
            fieldBytes_ = 0;
            break;
        case 1:
            // Tick bytes are only skipped: the check needs nothing from them.
            ++at;
            if (++fieldBytes_ == 4) {
                state_ = 2;
                fieldBytes_ = 0;
                length_ = 0;
            }
            break;
        case 2:
            // Most significant byte first: the bytes 00 00 01 02 give 258.
            length_ = length_ << 8 | bytes[at++];
            if (++fieldBytes_ < 4) break;
            // The limit is checked only after all four length bytes have arrived.
            if (length_ > kLongestData) {
                bad_ = true;
                break;
            }
            remaining_ = length_;
            state_ = 3;
            // A zero-length record counts at once; left in state 3 it would only be counted when a
            // further byte arrived, and never if it ended the file.
            if (remaining_ == 0) {
                ++wholeRecords_;
                state_ = 0;
            }
            break;
        default: {
            // The whole data run is skipped in one step, bounded by what is left of this block; a
            // record cut off by the end of the file keeps remaining_ above 0 and is never counted.
            const std::size_t take = std::min<std::size_t>(remaining_, count - at);
            at += take;
            remaining_ -= static_cast<std::uint32_t>(take);
            if (remaining_ == 0) {
                ++wholeRecords_;
                state_ = 0;
            }
            break;
        }
        }
    }
}

void DemoRecordParser::reset()
{
    // Returns to waiting for a channel byte; feed calls this when the sink refuses a tick.
    state_ = kChannel;
    channel_ = 0;
    fieldBytes_ = 0;
    value_ = 0;
    remaining_ = 0;
}

bool DemoRecordParser::feed(std::uint8_t byte, DemoRecordSink& sink)
{
    switch (state_) {
    case kChannel:
        // The channel byte is not checked here: any value begins a record.
        channel_ = byte;
        sink.recordBegins(channel_);
        state_ = kTick;
        fieldBytes_ = 0;
        value_ = 0;
        return true;
    case kTick:
        value_ = value_ << 8 | byte;
        if (++fieldBytes_ < 4) return true;
        fieldBytes_ = 0;
        state_ = kLength;
        // On false the parser has been reset, so the next byte fed is read as a new channel byte.
        if (!sink.tickRead(value_)) {
            reset();
            return false;
        }
        value_ = 0;
        return true;
    case kLength:
        value_ = value_ << 8 | byte;
        if (++fieldBytes_ < 4) return true;
        fieldBytes_ = 0;
        remaining_ = value_;
        value_ = 0;
        // A zero-length record goes straight back to kChannel, and the sink gets emptyRecord
        // instead of any dataByte call.
        if (remaining_ == 0) {
            state_ = kChannel;
            sink.emptyRecord(channel_);
        } else {
            state_ = kData;
        }
        return true;
    case kData:
        // kData is entered only with remaining_ above 0 and is left when it reaches 0, so the
        // decrement cannot wrap, and `last` is true exactly on the final byte.
        --remaining_;
        if (remaining_ == 0) state_ = kChannel;
        sink.dataByte(channel_, byte, remaining_ == 0);
        return true;
    }
    return true;
}

void DemoTextRecord::clear()
{
    keyLength_ = valueLength_ = 0;
    // Both buffers become empty strings, ready for the next record.
    key_[0] = value_[0] = 0;
    equals_ = false;
}

void DemoTextRecord::add(std::uint8_t byte)
{
    if (!equals_) {
        // Only the first '=' splits the record; later ones go into the value, so "5=a=b" gives key
        // "5" and value "a=b".
        if (byte == '=') {
            equals_ = true;
            return;
        }
        // Bytes past 127 are dropped, but the terminator is always written, which the kMaxChars +
        // 1 buffer size allows.
        if (keyLength_ < kMaxChars) key_[keyLength_++] = static_cast<char>(byte);
        key_[keyLength_] = 0;
        return;
    }
    if (valueLength_ < kMaxChars) value_[valueLength_++] = static_cast<char>(byte);
    value_[valueLength_] = 0;
}

long DemoTextRecord::keyNumber() const
{
    // A key is written without a sign: "-7" would read as 4294967289, "+7" as 7; both are
    // malformed and the record is skipped.
    const std::string_view text = key();
    // Only leading whitespace (space, and tab through carriage return) is looked through for a
    // sign; the first other character ends the search.
    for (const char c : text) {
        if (c == '-' || c == '+') return -1;
        if (c != ' ' && (c < '\t' || c > '\r')) break;
    }
    const host::Parsed<std::uint32_t> p = host::parseUInt32(text);
    // A key that is missing or out of range gives -1, which the caller treats as a record to skip.
    return p.found() && !p.outOfRange ? static_cast<long>(p.value) : -1;
}

namespace {

void applyDemoState(StateKey key, const char* value)
{
    // Does nothing while no state saver exists; applyDemoSetting likewise needs a settings store.
    if (StateSaver* saver = gStateSaver) saver->applyValue(key, value, 1);
}

void applyDemoSetting(SettingKey key, const char* value)
{
    if (SettingsStore* store = gSettingsStore) store->applyValue(key, value);
}

}  // namespace

bool applyDemoTextRecord(int channel, const DemoTextRecord& record, DemoPassState& pass)
{
    // A record without '=' is never applied.
    if (!record.complete()) return false;
    const long key = record.keyNumber();
    if (key < 0) return false;
    // Copied so that a terminated string can be passed to the apply calls.
    const std::string value(record.value());
    if (channel == 7) {
        // The link number, the demo sending and key 974 stay the unit's own.
        if (key == 387 || key == 465 || key == 974) return false;
        applyDemoSetting(static_cast<SettingKey>(key), value.c_str());
        // Set for any applied settings record; this function never clears it.
        pass.settingsApplied = true;
        return true;
    }
    if (channel != 8) return false;
    switch (key) {
    case 25:
        // Recorded by key 25, so a later key-2 record in this pass leaves the lateral mode as
        // recorded.
        applyDemoState(25, value.c_str());
        pass.key25Seen = true;
        return true;
    case 2: {
        // Example: "1" with no key 25 seen yet applies state 25 as "1" and selects GPS1; "2"
        // applies state 25 as "0" and selects NAV1.
        int source = host::parseInt32(std::string_view(value)).value;
        if (!pass.key25Seen) {
            // Older recordings: source 1 meant GPS1 with the lateral mode on.
            if (source == 1) {
                applyDemoState(25, "1");
                source = 0;
            } else {
                applyDemoState(25, "0");
            }
        }
        switch (source) {
        case 0: applyNavSourceGps1(true); break;
        case 2: applyNavSourceNav1(); break;
        case 3: applyNavSourceNav2(); break;
        case 4: applyNavSourceGps2(true); break;
        // Other source values select nothing, but the record still returns true.
        default: break;
        }
        return true;
    }
    case 50: {
        const int source = host::parseInt32(std::string_view(value)).value;
        if (source == 0) applyNavSourceGps1(false);
        else if (source == 4) applyNavSourceGps2(false);
        return true;
    }
    case 18:
        // Key 18 is never applied and returns false.
        return false;
    default:
        break;
    }
    // Every other key is applied under its own number first; keys 20, 31, 8 and 21 then do more.
    applyDemoState(static_cast<StateKey>(key), value.c_str());
    if (key == 20) {
        for (StateKey k : {26u, 27u, 28u}) applyDemoState(k, value.c_str());
    } else if (key == 31) {
        // Key 31 copies the selected altitude into the autopilot target and then flags the mode
        // change.
        gAutopilotTargetAltitude.store(gSelectedAltitude.load(std::memory_order_relaxed), std::memory_order_relaxed);
        setAutopilotModeChanged();
    } else if (key == 8) {
        applyDemoSetting(745, value.c_str());
    } else if (key == 21) {
        applyDemoSetting(746, value.c_str());
    }
    return true;
}

void DemoPlaybackTiming::reset()
{
    // A previous_ of 0 means no record seen yet, so the first next() plays at once.
    previous_ = 0;
    due_ = 0;
    dueSet_ = false;
    watchdogMs_ = kWatchdogMs;
}

DemoPlaybackTiming::Verdict DemoPlaybackTiming::next(std::uint32_t tick, std::uint32_t now)
{
    Verdict verdict = kPlayNow;
    // Example: previous 1000, tick 1250: gap 250, watchdog 15250, due = now + 250 on the first
    // gap; later gaps add to due_ rather than to now.
    if (previous_ != 0 && tick > previous_) {
        const std::uint32_t gap = tick - previous_;
        // A gap of 60000 ms or more ends playback, and previous_ is left unchanged.
        if (gap >= kEndGapMs) return kEnd;
        watchdogMs_ = gap + kWatchdogMs;
        // Building on the last due_ instead of now keeps processing time from adding up over the
        // records.
        due_ = (dueSet_ ? due_ : now) + gap;
        dueSet_ = true;
        if (host::isAhead(now, due_)) verdict = kWaitUntilDue;
        else caughtUp(now);
    } else if (previous_ != 0 && tick < previous_) {
        return kEnd;
    }
    // Equal ticks play at once and leave due_ unchanged.
    previous_ = tick;
    return verdict;
}

void DemoPlaybackTiming::caughtUp(std::uint32_t now)
{
    // More than 5000 ms late: start again from now instead of hurrying.
    if (dueSet_ && host::ageMs(now, due_) > kLateMs && !host::isAhead(now, due_)) due_ = now;
}
