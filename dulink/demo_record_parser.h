#pragma once
// Reading a recording's record stream byte by byte, as the playback does: channel (1 byte), tick
// (4 bytes, most significant first), length n (4 bytes, most significant first), n data bytes.
// The parser holds no buffer: a record may span any number of fed blocks. The text records of
// channels 7 and 8 ("key=value") are gathered by DemoTextRecord.
#include <cstddef>
#include <cstdint>
#include <string_view>

// Walks a recording's records (a file's bytes, in any number of blocks) and tells whether they
// are a recording at all: every record header names a channel a recorder writes (1 to 20, 103)
// and a length no record has beyond (a record and its header fit a 262144-byte chunk), and at
// least one record is whole. A last record cut short by the end of the file is allowed (a save
// cut short; the playback plays what is there).
class DemoRecordingCheck {
public:
    void feed(const std::uint8_t* bytes, std::size_t count);
    // After the last block.
    bool intact() const { return !bad_ && wholeRecords_ > 0; }

private:
    int state_ = 0;  // 0 channel, 1 tick, 2 length, 3 data
    int fieldBytes_ = 0;
    std::uint32_t length_ = 0;
    std::uint32_t remaining_ = 0;
    std::uint32_t wholeRecords_ = 0;
    bool bad_ = false;
};

class DemoRecordSink {
public:
    virtual ~DemoRecordSink() = default;
    // The channel byte of a new record was read.
    virtual void recordBegins(int channel) = 0;
    // Its tick was read; false ends the playback (the parser then stops).
    virtual bool tickRead(std::uint32_t tick) = 0;
    // A record of length 0 (it has no data; the parser waits for the next channel byte).
    virtual void emptyRecord(int channel) = 0;
    // One data byte; `last` for the record's final byte.
    virtual void dataByte(int channel, std::uint8_t byte, bool last) = 0;
};

class DemoRecordParser {
public:
    enum State { kChannel = 0, kTick = 1, kLength = 2, kData = 3 };

    void reset();
    // One byte. False when the sink ended the playback at this byte.
    bool feed(std::uint8_t byte, DemoRecordSink& sink);
    State state() const { return state_; }
    int channel() const { return channel_; }
    std::uint32_t remaining() const { return remaining_; }

private:
    State state_ = kChannel;
    int channel_ = 0;
    int fieldBytes_ = 0;
    std::uint32_t value_ = 0;
    std::uint32_t remaining_ = 0;
};

// A text record's key and value: the characters before the first "=" and after it, each cut to
// 127 characters. Without an "=" the record is not complete (and is not applied).
class DemoTextRecord {
public:
    static constexpr std::size_t kMaxChars = 127;
    void clear();
    void add(std::uint8_t byte);
    bool complete() const { return equals_; }
    std::string_view key() const { return {key_, keyLength_}; }
    std::string_view value() const { return {value_, valueLength_}; }
    // The key's decimal value, or -1 when it is not a number (a sign in front makes it none).
    long keyNumber() const;

private:
    char key_[kMaxChars + 1] = {};
    char value_[kMaxChars + 1] = {};
    std::size_t keyLength_ = 0;
    std::size_t valueLength_ = 0;
    bool equals_ = false;
};

// What one pass of the playback remembers while it applies text records.
struct DemoPassState {
    bool key25Seen = false;       // the lateral autopilot mode arrived in this pass
    bool settingsApplied = false; // settings records applied since the last device record
};

// Applies one complete settings (channel 7) or state (channel 8) record with the playback's rules:
// settings 387, 465 and 974 are never applied; state 2 selects the navigation source (1 is the
// old form of GPS1 with the lateral mode on), 50 the position source, 18 is not applied, 20 also
// sets 26 to 28, 31 confirms the target altitude, 8 and 21 also set settings 745 and 746. True
// when something was applied.
bool applyDemoTextRecord(int channel, const DemoTextRecord& record, DemoPassState& pass);

// The record timing of a local playback: the due time accumulates the recorded gaps, so the
// sleeps do not drift; a playback more than 5000 ms late catches up by starting again from now.
class DemoPlaybackTiming {
public:
    static constexpr std::uint32_t kEndGapMs = 60000;
    static constexpr std::uint32_t kLateMs = 5000;
    static constexpr std::uint32_t kWatchdogMs = 15000;

    enum Verdict { kPlayNow, kWaitUntilDue, kEnd };
    void reset();
    // The tick of the next record at `now`. kWaitUntilDue: sleep until due() first, then call
    // caughtUp with the tick after the sleep. watchdogMs is the watchdog time-out to use.
    Verdict next(std::uint32_t tick, std::uint32_t now);
    void caughtUp(std::uint32_t now);
    std::uint32_t due() const { return due_; }
    std::uint32_t previous() const { return previous_; }
    std::uint32_t watchdogMs() const { return watchdogMs_; }

private:
    std::uint32_t previous_ = 0;
    std::uint32_t due_ = 0;
    bool dueSet_ = false;
    std::uint32_t watchdogMs_ = kWatchdogMs;
};

// Replay channels, text channels and the ones that are only skipped.
inline constexpr int kDemoSettingsChannel = 7;
inline constexpr int kDemoStateChannel = 8;
inline constexpr int kDemoWeatherChannel = 10;
