#pragma once
// Demo over the display-unit link (message 0x0C): a display that plays a recording with "Send
// Demo Data" tells the others to enter demo mode (sub-type 0, demo control) and sends them the
// records it plays (sub-type 1, demo data); sub-type 2 asks the sender to start a new pass.
//
// Sub-type 0: [0] 0, [1..2] demo sequence number, [3] 1 while playing, else 0 (2 reads as 1).
// Sub-type 1: [0] 1, [1..2] record number (1..65535 must arrive, 0 not), [3..4] n, then n bytes
//             holding exactly one recording record.
// Sub-type 2: [0] 2, [1] 0.
// Offsets are within the payload after the 4-byte header; numbers are big-endian.
#include <atomic>
#include <cstddef>
#include <cstdint>

class DULink;

inline constexpr std::size_t kDemoLinkRecordLimit = 1436;

// The sender's choice for one record it played (local playback with "Send Demo Data"): which
// records go and whether they are numbered (must arrive).
class DemoLinkSelector {
public:
    enum Choice { kNotSent, kUnnumbered, kNumbered };
    // A new playback: the AHRS thinning counter starts at 0.
    void reset() { ahrsCounter_ = 0; }
    // record: the whole record (header included) as played; skipSettings: a later pass of the
    // file, whose settings records are not applied again.
    Choice choose(const std::uint8_t* record, std::size_t length, bool skipSettings);
    std::uint32_t ahrsCounter() const { return ahrsCounter_; }

private:
    std::uint32_t ahrsCounter_ = 0;
};

// The builder of sub-type 0 for the writer's numbered demo-control set: one message with the set
// number and the playing state (gDemoPlaying). Returns the messages queued (1).
int buildDemoControlMessage(DULink& link, std::uint16_t setNumber);

// What the receiver does with a message of this type from another unit (reader thread, under the
// receive mutex). Short messages and data whose declared length does not fit are ignored.
void receiveDemoMessage(const std::uint8_t* message, std::size_t length);

// The recorder's side of the receive arm. Each may be replaced by a test (null: the recorder's
// own operations on gDemoRecorder).
struct DemoLinkReceiver {
    void (*start)() = nullptr;
    void (*stop)() = nullptr;
    void (*data)(const std::uint8_t* bytes, std::size_t length) = nullptr;
    void (*restart)() = nullptr;
};
void setDemoLinkReceiver(const DemoLinkReceiver* receiver);

// The remote start runs on a short worker thread of its own ("Demo::remoteStart", one at a time),
// so that the link's reader never waits for a save or a playback's end; a save still waiting for
// the USB drive is cancelled first, as PLAY does. Returns false when a start is already running.
bool startRemotePlaybackWorker();
// Waits for a running remote start worker to end (shut-down, tests).
void joinRemotePlaybackWorker();
