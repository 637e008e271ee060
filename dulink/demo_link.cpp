#include "dulink/demo_link.h"

#include "dulink/demo_files.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "host/thread.h"

#include <mutex>

namespace {

std::uint16_t demoLinkBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

std::atomic<const DemoLinkReceiver*> gDemoLinkReceiverHook{nullptr};

// The remote start worker: one at a time. `wanted` is what the last control message asked for, so
// that a stop arriving while the worker still waits is not undone by the start.
std::mutex gRemoteWorkerMutex;
host::Thread gRemoteWorker;
std::atomic<int> gRemoteWanted{0};

void recorderRemoteStart()
{
    if (DemoRecorder* r = gDemoRecorder) r->startRemotePlayback();
}
void recorderRemoteStop()
{
    if (DemoRecorder* r = gDemoRecorder) r->stopRemotePlayback();
}
void recorderRemoteData(const std::uint8_t* bytes, std::size_t length)
{
    if (DemoRecorder* r = gDemoRecorder) r->queueRemoteData(bytes, static_cast<std::uint32_t>(length));
}
void recorderRemoteRestart()
{
    if (DemoRecorder* r = gDemoRecorder) r->requestRestart();
}

void remoteStart()
{
    const DemoLinkReceiver* hook = gDemoLinkReceiverHook.load(kAcquire);
    if (hook && hook->start) hook->start();
    else if (DemoRecorder* r = gDemoRecorder) {
        // The data that follows the control is held for the start, which runs on a worker.
        r->expectRemoteData();
        startRemotePlaybackWorker();
    }
}
void remoteStop()
{
    gRemoteWanted.store(0, kRelaxed);
    const DemoLinkReceiver* hook = gDemoLinkReceiverHook.load(kAcquire);
    (hook && hook->stop ? hook->stop : recorderRemoteStop)();
}
void remoteData(const std::uint8_t* bytes, std::size_t length)
{
    const DemoLinkReceiver* hook = gDemoLinkReceiverHook.load(kAcquire);
    (hook && hook->data ? hook->data : recorderRemoteData)(bytes, length);
}
void remoteRestart()
{
    const DemoLinkReceiver* hook = gDemoLinkReceiverHook.load(kAcquire);
    (hook && hook->restart ? hook->restart : recorderRemoteRestart)();
}

}  // namespace

DemoLinkSelector::Choice DemoLinkSelector::choose(const std::uint8_t* record, std::size_t length, bool skipSettings)
{
    if (!record || length < 9 || length >= kDemoLinkRecordLimit) return kNotSent;
    const int channel = record[0];
    const std::size_t dataLength = length - 9;
    const std::uint8_t* data = record + 9;
    switch (channel) {
    case 10:
        return kNotSent;
    case 7:
        return skipSettings ? kNotSent : kNumbered;
    case 8:
        return kNumbered;
    case 1:
    case 13: {
        // Every other attitude packet goes: the type is the third data byte, after the sync bytes.
        const bool typed = dataLength >= 3;
        const std::uint8_t type = typed ? data[2] : 0;
        Choice choice = kUnnumbered;
        if ((ahrsCounter_ & 1) && (!typed || type == 0xFE || type == 0xFB)) choice = kNotSent;
        if (typed && type == 0xFE) ++ahrsCounter_;
        return choice;
    }
    default:
        return kUnnumbered;
    }
}

int buildDemoControlMessage(DULink& link, std::uint16_t setNumber)
{
    const std::uint8_t message[8] = {
        static_cast<std::uint8_t>(link.unitNumber()),
        kLinkBroadcast,
        kLinkInitialHops,
        kLinkDemo,
        0,
        static_cast<std::uint8_t>(setNumber >> 8),
        static_cast<std::uint8_t>(setNumber),
        static_cast<std::uint8_t>(gDemoPlaying.load(kRelaxed) != 0 ? 1 : 0),
    };
    link.queueMessage(message, sizeof message, kLinkOwnTag);
    return 1;
}

void receiveDemoMessage(const std::uint8_t* message, std::size_t length)
{
    if (!message || length < kLinkHeaderSize + 1) return;
    const std::uint8_t* payload = message + kLinkHeaderSize;
    switch (payload[0]) {
    case 0:
        if (length < 8) return;
        if (payload[3] == 0) remoteStop();
        else if (payload[3] == 1 || payload[3] == 2) remoteStart();
        return;
    case 1: {
        if (length < 9) return;
        const std::size_t n = demoLinkBe16(payload + 3);
        if (n == 0 || 9 + n > length) return;
        remoteData(payload + 5, n);
        return;
    }
    case 2:
        if (length >= 6 && payload[1] == 0) remoteRestart();
        return;
    default:
        return;
    }
}

void setDemoLinkReceiver(const DemoLinkReceiver* receiver) { gDemoLinkReceiverHook.store(receiver, kRelease); }

bool startRemotePlaybackWorker()
{
    gRemoteWanted.store(1, kRelaxed);
    // A save still waiting for the USB drive would hold the start for ever: cancel it, as PLAY does.
    cancelWaitingDemoSave();
    std::lock_guard lock(gRemoteWorkerMutex);
    if (gRemoteWorker.started()) {
        if (!gRemoteWorker.finished()) return false;
        gRemoteWorker.wait();
        gRemoteWorker.close();
    }
    return gRemoteWorker.start("Demo::remoteStart", [] {
        if (gRemoteWanted.load(kRelaxed)) recorderRemoteStart();
        // A stop that arrived while the start waited ends the playback it began.
        if (!gRemoteWanted.load(kRelaxed)) recorderRemoteStop();
    });
}

void joinRemotePlaybackWorker()
{
    std::lock_guard lock(gRemoteWorkerMutex);
    if (gRemoteWorker.started()) {
        gRemoteWorker.wait();
        gRemoteWorker.close();
    }
}
