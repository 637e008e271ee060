/*
 * Connects each GPS receiver object to one side's shared records and runs its two serial threads.
 * The reader thread decodes NMEA 0183 together with UBX, or else the aviation format. The writer
 * thread runs the configuration sequence. bindGpsInputCode and bindGpsOutputCode turn a device
 * code into a side and a protocol and then reattach the ports. Every attach first detaches, and a
 * detach clears the running flag, wakes the thread, waits for it to end and only then stops the
 * port. Each byte read can also go to the raw capture and to the demo recorder.
 */
#include "sensors/gps_receiver.h"

#include "base/serial_port.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "host/memory_order.h"
#include "sensors/aviation_reader.h"
#include "sensors/geomag_model.h"
#include "sensors/mag_var_calculator.h"
#include "sensors/nmea_reader.h"
#include "sensors/ubx_parser.h"
#include "settings/navigation_settings.h"

#include <new>

namespace {

// Stored on the port at attach, along with a last-data time of now, so the timeout is counted from
// the attach.
constexpr std::uint32_t kDataTimeoutMs = 10000;
// Each thread body runs inside its own guarded region, which has one identifier per protocol or
// task.
constexpr int kNmeaRegionFirst = 4121;
constexpr int kNmeaRegionLast = 4121;
constexpr int kAviationRegionFirst = 4122;
constexpr int kAviationRegionLast = 4122;
constexpr int kConfigRegionFirst = 4123;
constexpr int kConfigRegionLast = 4123;
constexpr const char* kConfigThreadName = "GPS(Config)";

// Side 0 picks the GPS1 object; any other value picks GPS2.
template <class A, class B>
auto& pick(int side, A& gps1, B& gps2)
{
    return side == 0 ? gps1 : gps2;
}

}  // namespace

// The references bind to one side's records for the object's whole life. magVar_ may be null when
// allocation fails, and magnetic variation is then skipped.
GpsReceiver::GpsReceiver(int side)
    : nav(pick(side, gGps1Nav, gGps2Nav)),
      fix(pick(side, gGps1Fix, gGps2Fix)),
      waypoint(pick(side, gGps1Waypoint, gGps2Waypoint)),
      waypointMutex(pick(side, gGps1WaypointMutex, gGps2WaypointMutex)),
      route(pick(side, gGps1Route, gGps2Route)),
      status(pick(side, gGps1Status, gGps2Status)),
      satellites(pick(side, gGps1Satellites, gGps2Satellites)),
      glonassSatellites(pick(side, gGps1GlonassSatellites, gGps2GlonassSatellites)),
      dop(pick(side, gGps1Dop, gGps2Dop)),
      glonassDop(pick(side, gGps1GlonassDop, gGps2GlonassDop)),
      error(pick(side, gGps1Error, gGps2Error)),
      sbas(pick(side, gGps1Sbas, gGps2Sbas)),
      recordMutex(pick(side, gGps1RecordMutex, gGps2RecordMutex)),
      side_(side),
      magVar_(new (std::nothrow) MagVarCalculator(gGeomagModel))
{
}

GpsReceiver::~GpsReceiver()
{
    // The threads are ended first, so that no reader is inside captureBytes while the chunks are
    // freed.
    detachReader();
    detachWriter();
    // A capture write in progress on a worker ends before the list goes.
    std::lock_guard lock(captureMutex_);
    while (captureFirst_) {
        GpsCaptureChunk* next = captureFirst_->next;
        delete captureFirst_;
        captureFirst_ = next;
    }
    captureLast_ = nullptr;
    captureCount_.store(0, kRelaxed);
}

bool GpsReceiver::attachReader(SerialPort* port)
{
    detachReader();
    // Any earlier port is released first. running_ is set before the thread starts so that its
    // loop does not exit at once. A failed start undoes both stores and stops input again.
    if (!port || !port->startInput()) return false;
    port->lastDataTick.store(host::tick(), kRelaxed);
    port->dataTimeoutMs.store(kDataTimeoutMs, kRelaxed);
    readPort_.store(port, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    // The thread name follows the protocol at attach time; readerThread reads the protocol once
    // more when it starts.
    const char* name = getProtocol() == 1 ? "GPS(Aviation)" : "GPS(NMEA0183)";
    if (!readerThread_.start(name, [this] { readerThread(); }, host::kPriorityAboveNormal)) {
        running_.store(false, std::memory_order_release);
        readPort_.store(nullptr, std::memory_order_release);
        port->stopInput();
        return false;
    }
    return true;
}

void GpsReceiver::detachReader()
{
    // The flag goes first so that the woken thread sees it. cancelRead then ends a blocking read,
    // and the wait has no limit.
    running_.store(false, std::memory_order_release);
    if (readerThread_.started()) {
        if (SerialPort* port = readPort_.load(std::memory_order_acquire)) port->cancelRead();
        readerThread_.wait(host::kInfinite);
        readerThread_.close();
    }
    // The exchange lets only one caller stop the port. It also runs when no thread was started, as
    // after a failed attach.
    if (SerialPort* port = readPort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopInput();
}

void GpsReceiver::stopReader()
{
    // Only asks the loop to end. The port stays attached until detachReader.
    running_.store(false, std::memory_order_release);
}

bool GpsReceiver::attachWriter(SerialPort* port)
{
    detachWriter();
    // Follows the same order and the same undo as attachReader, and also needs threadStartAllowed
    // to let the thread start.
    if (!port || !port->startOutput()) return false;
    writePort_.store(port, std::memory_order_release);
    writerRunning_.store(true, std::memory_order_release);
    // No watchdog client: the thread sleeps and waits for acknowledgements, nothing more.
    if (!threadStartAllowed(kConfigThreadName) ||
        !writerThread_.start(kConfigThreadName, [this] { writerThread(); }, host::kPriorityAboveNormal)) {
        writerRunning_.store(false, std::memory_order_release);
        writePort_.store(nullptr, std::memory_order_release);
        port->stopOutput();
        return false;
    }
    return true;
}

void GpsReceiver::detachWriter()
{
    writerRunning_.store(false, std::memory_order_release);
    if (writerThread_.started()) {
        ackEvent_.set();  // ends a wait for an acknowledgement at once
        writerThread_.wait(host::kInfinite);
        writerThread_.close();
    }
    if (SerialPort* port = writePort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

void GpsReceiver::writerThread()
{
    runGuardedRegion(kConfigRegionFirst, kConfigRegionLast, [&] { configure(); });
}

bool GpsReceiver::isSelected() const
{
    // Selection is by address: this side's nav record must be the selected record.
    return &nav == gSelectedGpsRecord.load(kRelaxed);
}

bool GpsReceiver::feedsSelection() const
{
    // GPS1 also feeds the selection while the virtual GPS2 is on.
    return isSelected() || (gVirtualGps2.load(kRelaxed) && side_ == 0);
}

void GpsReceiver::computeMagneticVariation(GpsNavRecord& record, const GpsFixRecord& fixRecord)
{
    if (magVar_) magVar_->update(record, fixRecord);
}

void GpsReceiver::readerThread()
{
    // Protocol 0 is NMEA and 1 is the aviation format; any other value ends the thread at once
    // without reading. Changing protocol needs a new attach.
    const int protocol = getProtocol();
    const char* name = protocol == 1 ? "GPS(Aviation)" : "GPS(NMEA0183)";
    WatchdogClient client(name, host::currentThreadId(), host::currentThreadPseudoHandle());
    if (protocol == 0) {
        runGuardedRegion(kNmeaRegionFirst, kNmeaRegionLast, [&] { readNmea(client); });
    } else if (protocol == 1) {
        runGuardedRegion(kAviationRegionFirst, kAviationRegionLast, [&] { readAviationFormat(client); });
        // A fault may leave the batch behind: it ends with the thread.
        aviationBatch_.reset();
        aviationBatchCount_ = 0;
    }
}

AviationNavigatorFields GpsReceiver::copyAviationNavigator() const
{
    // Copied under the record mutex, so the caller gets fields from a single update.
    std::lock_guard lock(recordMutex);
    return aviationNavigator;
}

void GpsReceiver::readAviationFormat(WatchdogClient& client)
{
    // If this allocation fails, aviationBatch_ stays null and bytes are not demo-recorded, but
    // reading goes on.
    aviationBatch_.reset(new (std::nothrow) std::uint8_t[kAviationBatchSize]);
    aviationBatchCount_ = 0;
    struct PortSource final : AviationByteSource {
        PortSource(GpsReceiver& r, WatchdogClient& c) : receiver(r), client(c) {}
        bool next(std::uint8_t& byte) override { return receiver.readAviationByte(client, byte); }
        GpsReceiver& receiver;
        WatchdogClient& client;
    } source(*this, client);
    AviationReader reader(*this);
    while (running_.load(std::memory_order_acquire)) reader.readBlock(source);
    // Bytes still in the batch when the loop ends are freed without being recorded.
    aviationBatch_.reset();
    aviationBatchCount_ = 0;
}

bool GpsReceiver::readAviationByte(WatchdogClient& client, std::uint8_t& byte)
{
    for (;;) {
        // The watchdog is kicked on every attempt, including reads that return no byte.
        client.kick(15000, 0);
        if (!running_.load(std::memory_order_acquire)) return false;
        SerialPort* port = readPort_.load(std::memory_order_acquire);
        std::uint32_t count = 0;
        if (!port || !port->read(&byte, 1, count)) {
            host::sleep(100);  // the port has gone: do not spin until the router rebinds
            return false;
        }
        // A read that succeeds with no byte is retried, not reported as a failure.
        if (count == 0) continue;
        break;
    }
    if (gDemoRecording.load(kRelaxed) && aviationBatch_) {
        // The batch is flushed before it would overflow, so each recorded batch holds exactly
        // kAviationBatchSize bytes except at the end.
        if (aviationBatchCount_ >= kAviationBatchSize) flushAviationBatch();
        aviationBatch_[aviationBatchCount_++] = byte;
    }
    if (isCaptureEnabled()) captureBytes(&byte, 1);
    return true;
}

void GpsReceiver::flushAviationBatch()
{
    if (!aviationBatch_ || aviationBatchCount_ == 0) return;
    // The count is reset even with no recorder, and those bytes are dropped.
    if (DemoRecorder* recorder = gDemoRecorder) recorder->record(demoChannel(), aviationBatch_.get(), aviationBatchCount_);
    aviationBatchCount_ = 0;
}

void GpsReceiver::readNmea(WatchdogClient& client)
{
    {
        // A status tick of 0 marks the status as not yet received in this run.
        std::lock_guard lock(status.mutex);
        status.tick = 0;
    }
    NmeaReader reader(*this);
    UbxParser ubx(*this);
    std::uint8_t block[256];
    while (running_.load(std::memory_order_acquire)) {
        client.kick(15000, 0);
        SerialPort* port = readPort_.load(std::memory_order_acquire);
        std::uint32_t count = 0;
        if (!port || !port->read(block, sizeof block, count)) {
            count = 0;
            host::sleep(100);  // the port has gone: do not spin until the router rebinds
        }
        if (count == 0) continue;
        // The same block goes, in order, to the capture, to the UBX parser, to the demo recorder
        // (only once a position report has a tick) and to the NMEA reader.
        if (isCaptureEnabled()) captureBytes(block, count);
        ubx.parse(block, count);
        if (gDemoRecording.load(kRelaxed) && positionReportTick() != 0) {
            if (DemoRecorder* recorder = gDemoRecorder) recorder->record(demoChannel(), block, count);
        }
        reader.feed(block, count);
    }
}

bool bindGpsInputCode(int deviceCode, SerialPort* port)
{
    int side = -1;
    int protocol = 0;
    // Codes 3 and 11 are GPS1, and 24 and 26 are GPS2. Codes 11 and 26 use the aviation format and
    // the others NMEA. Any other code returns false.
    switch (deviceCode) {
    case 3: side = 0; break;
    case 11: side = 0, protocol = 1; break;
    case 24: side = 1; break;
    case 26: side = 1, protocol = 1; break;
    default: return false;
    }
    GpsReceiver* receiver = gGpsReceivers[side];
    if (!receiver) return false;
    // A null port only detaches, and it counts as success.
    if (!port) {
        receiver->detachReader();
        return true;
    }
    // The detach comes before setProtocol, so no running thread is using the old protocol when it
    // changes.
    receiver->detachReader();
    receiver->setProtocol(protocol);
    return receiver->attachReader(port);
}

bool bindGpsOutputCode(int deviceCode, SerialPort* port)
{
    // Code 21 is GPS1 and 25 is GPS2. A null port detaches the writer.
    const int side = deviceCode == 21 ? 0 : deviceCode == 25 ? 1 : -1;
    if (side < 0 || !gGpsReceivers[side]) return false;
    if (!port) {
        gGpsReceivers[side]->detachWriter();
        return true;
    }
    return gGpsReceivers[side]->attachWriter(port);
}
