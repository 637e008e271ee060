/*
 * Runs the satellite weather serial link. A reader thread unescapes and checks incoming frames and
 * routes each payload to the matching product store. A writer thread calls writerTurn about once a
 * second. A render thread redraws the radar pictures when a radar frame is committed, or when its
 * wait runs out. On the wire a frame is the 0x7E flag, then a type byte, a four-byte big-endian
 * length, the payload and a four-byte big-endian zlib CRC-32 of the type, length and payload as
 * sent unescaped; 0x7D escapes the next byte, which is XORed with 0x20. Each product goes through
 * beginUpdate, then feed in chunks, and commit only when the CRC matches.
 */
#include "traffic_wx/weather.h"

#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "base/raster/dib8.h"
#include "base/raster/palette_table.h"
#include "base/serial_port.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "host/geometry.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "plan/map_view_state.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/metar_store.h"
#include "traffic_wx/satellite_stores.h"
#include "traffic_wx/tfr_store.h"
#include "traffic_wx/winds_aloft_store.h"

#include <zlib.h>

#include <algorithm>

Weather* gWeather = nullptr;
std::atomic<std::uint32_t> gWeatherBadChecksums{0};
std::atomic<int> gRadarLoop{0};

namespace {

constexpr const char* kWeatherReaderName = "Weather::reader";
constexpr const char* kWeatherWriterName = "Weather::writer";
constexpr const char* kWeatherRenderName = "Weather::renderThread";
constexpr int kWeatherReaderRegionFirst = 36200;
constexpr int kWeatherReaderRegionLast = 36219;
constexpr int kWeatherWriterRegionFirst = 36220;
constexpr int kWeatherWriterRegionLast = 36239;
constexpr int kWeatherRenderRegionFirst = 36240;
constexpr int kWeatherRenderRegionLast = 36259;
// The flag is never escaped, so a raw 0x7E always marks a frame start.
constexpr std::uint8_t kWxFlag = 0x7E;
constexpr std::uint8_t kWxEscape = 0x7D;
constexpr std::uint8_t kWxEscapeXor = 0x20;
// Lies outside the byte range, so a reader of rxType_ can tell that no frame is in progress.
constexpr std::uint32_t kNoType = 0xFFFFFFFFu;

// zlib's crc32 takes a uInt length, so long input is fed in pieces of at most 2^30 bytes. Chaining
// the pieces gives the same CRC as one call over all the bytes.
std::uint32_t weatherCrc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count)
{
    uLong c = crc;
    while (count > 0) {
        const uInt n = static_cast<uInt>(std::min<std::size_t>(count, 1u << 30));
        c = crc32(c, bytes, n);
        bytes += n;
        count -= n;
    }
    return static_cast<std::uint32_t>(c);
}

// This is the CRC start value zlib returns for a null buffer.
std::uint32_t weatherCrcStart() { return static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0)); }

void appendEscaped(std::vector<std::uint8_t>& out, std::uint8_t b)
{
    std::uint8_t escaped[2];
    // escapeWeatherByte fills the two-byte buffer and returns how many of its bytes to append.
    out.insert(out.end(), escaped, escaped + escapeWeatherByte(b, escaped));
}

}  // namespace

// ---- life cycle and drawing resources ------------------------------------------------------------

Weather::Weather() = default;

Weather::~Weather()
{
    // The writer is detached first, then the reader. detachReader stops the renderer only when the
    // ADS-B receiver no longer needs it, so the renderer is stopped below in any case.
    if (hasWriter()) detachWriter();
    if (hasReader()) detachReader();
    // The render thread may still run for the ADS-B receiver: it must not outlive the object.
    if (renderThread_.started()) {
        // The run flag is cleared before the wake, so the woken thread sees it and leaves its
        // loop.
        renderRun_.store(0, kRelease);
        renderWake_.release();
        renderThread_.wait(host::kInfinite);
        renderThread_.close();
    }
    releaseDrawing();
}

void Weather::initDrawing(host::DrawContext& dc, int width, int height)
{
    std::lock_guard lock(imageryMutex_);
    // A 1x1 compatible picture gives the memory context the same format as the display context.
    memoryDc_ = host::DrawContext(dc.makeCompatiblePicture(1, 1));
    static constexpr host::Colour kLevels[8] = {
        host::rgb(0, 0, 0),     host::rgb(0, 153, 0),   host::rgb(0, 102, 0), host::rgb(255, 255, 0),
        host::rgb(255, 102, 0), host::rgb(128, 0, 0),   host::rgb(255, 0, 0), host::rgb(255, 0, 255),
    };
    // Indices 0 to 7 hold the eight radar level colours as palette indices, and index 9 holds
    // navy; index 8 is not set here.
    for (int i = 0; i < 8; ++i) colours_[i] = findNearestPaletteIndex(kLevels[i]);
    colours_[9] = findNearestPaletteIndex(host::rgb(0, 0, 128));
    hatchBitmap_ = host::Picture::makeRgb32(8, 8);  // all black
    if (hatchBitmap_) {
        // Setting pixel (i, i) in each row draws a single dark-red diagonal across the black 8x8
        // tile.
        for (int i = 0; i < 8; ++i) {
            auto* row = reinterpret_cast<host::Pixel32*>(hatchBitmap_->rowBytes(i));
            row[i] = host::toPixel32(host::rgb(128, 0, 0));
        }
        hatchBrush_ = host::Brush::pattern(*hatchBitmap_);
    }
    // The pictures are twice the larger screen side. For example, a 320x240 screen gives 640 for
    // pictures 0 and 1 and 320 for pictures 2 and 3.
    const int side = 2 * std::max(width, height);
    pictureSizes_[0] = pictureSizes_[1] = side;
    pictureSizes_[2] = pictureSizes_[3] = side / 2;
    drawingReady_ = true;
}

void Weather::releaseDrawing()
{
    std::lock_guard lock(imageryMutex_);
    // Frees the pictures under the same mutex as initDrawing, so a render never sees half-freed
    // resources.
    for (auto& slot : slots_) slot.reset();
    working_.reset();
    datalink_.reset();
    hatchBrush_.reset();
    hatchBitmap_.reset();
    memoryDc_ = host::DrawContext();
    drawingReady_ = false;
}

// ---- the port router ------------------------------------------------------------------------------

void Weather::attachReader(SerialPort* port)
{
    // A second attach replaces the first port; it never runs two readers at once.
    if (hasReader()) detachReader();
    if (!port || !port->startInput()) return;
    port->dataTimeoutMs.store(kReaderDataTimeoutMs, kRelaxed);
    port->lastDataTick.store(host::tick(), kRelaxed);
    // The parser is reset before the port and run flag are published, so the new thread starts at
    // a frame boundary.
    rxState_ = kRxIdle;
    rxType_.store(kNoType, kRelaxed);
    chunkFill_ = 0;
    readerPort_.store(port, kRelease);
    // The flag must be set before the start, because reader() returns at once when it is clear.
    readerRun_.store(1, kRelease);
    if (!readerThread_.start(kWeatherReaderName, [this] { reader(); }, host::kPriorityAboveNormal)) {
        // When the thread fails to start, the port is stopped and cleared again, and the renderer
        // is not started.
        readerRun_.store(0, kRelease);
        port->stopInput();
        readerPort_.store(nullptr, kRelease);
        return;
    }
    // The renderer is started only after the reader thread is running.
    startRenderer();
}

void Weather::detachReader()
{
    SerialPort* port = readerPort_.load(kAcquire);
    if (!port) return;
    readerRun_.store(0, kRelease);
    if (readerThread_.started()) {
        // cancelRead ends a blocked read, so the wait below does not hang on a quiet port.
        if (port) port->cancelRead();
        readerThread_.wait(host::kInfinite);
        readerThread_.close();
    }
    // The input is stopped only after the thread has ended, so the thread never reads a stopped
    // port.
    port->stopInput();
    readerPort_.store(nullptr, kRelease);
    // The renderer keeps running while the ADS-B receiver still uses it.
    stopRendererIfIdle();
}

void Weather::attachWriter(SerialPort* port)
{
    if (hasWriter()) detachWriter();
    if (!port || !port->startOutput()) return;
    writerRun_.store(1, kRelease);
    writerPort_.store(port, kRelease);
    if (!writerThread_.start(kWeatherWriterName, [this] { writer(); }, host::kPriorityAboveNormal)) {
        writerRun_.store(0, kRelease);
        port->stopOutput();
        writerPort_.store(nullptr, kRelease);
    }
}

void Weather::detachWriter()
{
    SerialPort* port = writerPort_.load(kAcquire);
    if (!port) return;
    writerRun_.store(0, kRelease);
    // The release ends the writer's one-second wait, so the detach does not have to wait out the
    // second.
    writerWake_.release();
    if (writerThread_.started()) {
        writerThread_.wait(host::kInfinite);
        writerThread_.close();
    }
    // The output is stopped only after the writer thread has ended.
    port->stopOutput();
    writerPort_.store(nullptr, kRelease);
}

// ---- reader ----------------------------------------------------------------------------------------

void Weather::reader()
{
    WatchdogClient client(kWeatherReaderName, host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    // The run flag was cleared when the thread start failed or a detach came before this point, so
    // nothing runs.
    if (!readerRun_.load(kAcquire)) return;
    runGuardedRegion(kWeatherReaderRegionFirst, kWeatherReaderRegionLast, [&] { readLoop(client); });
}

void Weather::readLoop(WatchdogClient& client)
{
    SerialPort* port = readerPort_.load(kAcquire);
    std::uint8_t block[kChunkBytes];
    while (port && readerRun_.load(kAcquire)) {
        client.kick(60000, 0);
        std::uint32_t count = 0;
        // A failed read is treated as zero bytes, and receive still runs with that empty block.
        if (!port->read(block, sizeof block, count)) count = 0;
        if (count > sizeof block) count = sizeof block;
        // Demo recording takes the raw bytes before parsing, so playback goes through the same
        // decoder.
        if (count > 0 && gDemoRecording.load(kRelaxed)) {
            if (DemoRecorder* recorder = gDemoRecorder) recorder->record(kDemoWeather, block, count);
        }
        receive(block, count);
    }
}

void Weather::receive(const std::uint8_t* bytes, std::size_t count)
{
    // Each call starts a fresh chunk. A payload cut off at the end of the call is flushed below,
    // so the stores get data as each read arrives and the chunk never holds more than one read.
    chunkFill_ = 0;
    for (std::size_t i = 0; i < count; ++i) receiveByte(bytes[i]);
    if ((rxState_ == kRxPayload || rxState_ == kRxPayloadEscaped) && chunkFill_ > 0) flushChunk();
}

void Weather::flushChunk()
{
    // Passing rxCrc_ by reference lets feedProduct add the payload bytes to the CRC in whole
    // chunks, not one byte at a time.
    feedProduct(static_cast<std::uint8_t>(rxType_.load(kRelaxed)), chunk_, chunkFill_, rxCrc_);
    chunkFill_ = 0;
}

void Weather::receiveByte(std::uint8_t byte)
{
    if (byte == kWxFlag) {
        // A flag abandons whatever frame was in progress (it never gets its end).
        rxState_ = kRxFlag;
        rxType_.store(kNoType, kRelaxed);
        return;
    }
    switch (rxState_) {
    case kRxIdle: return;
    case kRxFlag: {
        // An escape right after the flag is ignored, and the state waits for the type byte.
        if (byte == kWxEscape) return;
        rxType_.store(byte, kRelaxed);
        // The CRC starts with the type byte, so a corrupted type also fails the final check.
        rxCrc_ = weatherCrc(weatherCrcStart(), &byte, 1);
        rxLength_ = 0;
        rxReceivedCrc_ = 0;
        rxCount_ = 0;
        rxLengthBytes_ = 0;
        rxCrcBytes_ = 0;
        chunkFill_ = 0;
        // An unknown type goes idle, and every byte is skipped until the next flag.
        if (beginProduct(byte)) {
            rxState_ = kRxLength;
        } else {
            rxState_ = kRxIdle;
            rxType_.store(kNoType, kRelaxed);
        }
        return;
    }
    case kRxLength:
    case kRxLengthEscaped: {
        if (rxState_ == kRxLength && byte == kWxEscape) {
            rxState_ = kRxLengthEscaped;
            return;
        }
        const std::uint8_t v = rxState_ == kRxLengthEscaped ? static_cast<std::uint8_t>(byte ^ kWxEscapeXor) : byte;
        // The length is built big-endian from four unescaped bytes; for example, 00 00 01 00 gives
        // 256.
        rxLength_ = (rxLength_ << 8) | v;
        rxCrc_ = weatherCrc(rxCrc_, &v, 1);
        if (++rxLengthBytes_ < 4) {
            rxState_ = kRxLength;
        } else if (rxLength_ > 0) {
            rxState_ = kRxPayload;
        } else {
            rxState_ = kRxIdle;  // an empty frame is dropped: no CRC check, no end
            rxType_.store(kNoType, kRelaxed);
        }
        return;
    }
    case kRxPayload:
    case kRxPayloadEscaped: {
        if (rxState_ == kRxPayload && byte == kWxEscape) {
            rxState_ = kRxPayloadEscaped;
            return;
        }
        const std::uint8_t v = rxState_ == kRxPayloadEscaped ? static_cast<std::uint8_t>(byte ^ kWxEscapeXor) : byte;
        if (chunkFill_ == kChunkBytes) flushChunk();  // only when a caller hands more than one read
        chunk_[chunkFill_++] = v;
        // When the last payload byte arrives, the chunk is flushed before the state switches, so
        // the CRC covers all of the payload.
        if (++rxCount_ == rxLength_) {
            flushChunk();
            rxCount_ = 0;
            rxState_ = kRxCrc;
        } else {
            rxState_ = kRxPayload;
        }
        return;
    }
    case kRxCrc:
    case kRxCrcEscaped: {
        if (rxState_ == kRxCrc && byte == kWxEscape) {
            rxState_ = kRxCrcEscaped;
            return;
        }
        const std::uint8_t v = rxState_ == kRxCrcEscaped ? static_cast<std::uint8_t>(byte ^ kWxEscapeXor) : byte;
        // The four CRC bytes are read big-endian and are not added to the running CRC.
        rxReceivedCrc_ = (rxReceivedCrc_ << 8) | v;
        if (++rxCrcBytes_ < 4) {
            rxState_ = kRxCrc;
            return;
        }
        const auto type = static_cast<std::uint8_t>(rxType_.load(kRelaxed));
        // The type is cleared before endProduct runs.
        rxState_ = kRxIdle;
        rxType_.store(kNoType, kRelaxed);
        if (rxReceivedCrc_ == rxCrc_)
            endProduct(type);
        else
            gWeatherBadChecksums.fetch_add(1, kRelaxed);
        return;
    }
    default: rxState_ = kRxIdle; return;
    }
}

// ---- product dispatch -------------------------------------------------------------------------------

bool Weather::beginProduct(std::uint8_t type)
{
    switch (type) {
    // Status-type frames go to the status handlers; each store type opens an update in its own
    // store.
    case kWxVersion:
    case kWxUpload:
    case kWxInventory:
    case kWxRadioStatus: beginStatus(type); return true;
    case kWxRadar: gWeatherFrameStore.beginUpdate(); return true;
    case kWxLightning: gLightningStore.beginUpdate(); return true;
    case kWxMetar: gMetarStore.beginUpdate(); return true;
    case kWxAirmet: gAirmetStore.beginUpdate(); return true;
    case kWxWinds: gWindsAloftStore.beginUpdate(); return true;
    case kWxTfr: gTfrStore.beginUpdate(); return true;
    case kWxTaf: gTafStore.beginUpdate(); return true;
    // Returning false makes the receiver skip the rest of the frame.
    default: return false;
    }
}

void Weather::feedProduct(std::uint8_t type, const std::uint8_t* bytes, std::size_t count, std::uint32_t& crc)
{
    // The CRC is updated before dispatch and for every type, including ones with no handler.
    crc = weatherCrc(crc, bytes, count);
    switch (type) {
    case kWxVersion:
    case kWxUpload:
    case kWxInventory:
    case kWxRadioStatus: feedStatus(type, bytes, count); break;
    case kWxRadar: gWeatherFrameStore.feed(bytes, count); break;
    case kWxLightning: gLightningStore.feed(bytes, count); break;
    case kWxMetar: gMetarStore.feed(bytes, count); break;
    case kWxAirmet: gAirmetStore.feed(bytes, count); break;
    case kWxWinds: gWindsAloftStore.feed(bytes, count); break;
    case kWxTfr: gTfrStore.feed(bytes, count); break;
    case kWxTaf: gTafStore.feed(bytes, count); break;
    default: break;
    }
}

void Weather::endProduct(std::uint8_t type)
{
    // Every accepted frame keeps the port alive for the "No Communication" checks.
    if (SerialPort* port = readerPort_.load(kAcquire)) port->lastDataTick.store(host::tick(), kRelaxed);
    switch (type) {
    case kWxVersion:
    case kWxUpload:
    case kWxInventory:
    case kWxRadioStatus: endStatus(type); break;
    case kWxRadar:
        gWeatherFrameStore.commit();
        // Only a radar commit wakes the renderer; the other products are drawn on its timed wakes.
        wakeRenderer();
        break;
    case kWxLightning: gLightningStore.commit(); break;
    case kWxMetar: gMetarStore.commit(); break;
    case kWxAirmet: gAirmetStore.commit(); break;
    case kWxWinds: gWindsAloftStore.commit(); break;
    case kWxTfr: gTfrStore.commit(); break;
    case kWxTaf: gTafStore.commit(); break;
    default: break;
    }
}

void clearWeatherProducts()
{
    gWeatherFrameStore.clear();
    gLightningStore.clear();
    gMetarStore.clear();
    gAirmetStore.clear();
    gWindsAloftStore.clear();
    gTfrStore.clear();
    gTafStore.clear();
}

// ---- transmit encoder ----------------------------------------------------------------------------

void Weather::beginFrame(WeatherFrameBuffer& frame, std::uint8_t type, std::uint32_t length)
{
    frame.bytes.clear();
    // The opening flag is sent raw and is left out of the CRC, matching the receiver.
    frame.bytes.push_back(kWxFlag);
    frame.crc = weatherCrcStart();
    putByte(frame, type);
    putU32(frame, length);
}

void Weather::putByte(WeatherFrameBuffer& frame, std::uint8_t byte)
{
    frame.crc = weatherCrc(frame.crc, &byte, 1);
    // The CRC covers the byte before it is escaped, as the receiver computes it.
    appendEscaped(frame.bytes, byte);
}

void Weather::putU16(WeatherFrameBuffer& frame, std::uint16_t value)
{
    putByte(frame, static_cast<std::uint8_t>(value >> 8));
    putByte(frame, static_cast<std::uint8_t>(value));
}

void Weather::putU32(WeatherFrameBuffer& frame, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) putByte(frame, static_cast<std::uint8_t>(value >> shift));
}

void Weather::putBytes(WeatherFrameBuffer& frame, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) putByte(frame, bytes[i]);
}

void Weather::finishFrame(WeatherFrameBuffer& frame)
{
    const std::uint32_t crc = frame.crc;
    // The CRC bytes are escaped but not added to the CRC. No closing flag is written, because the
    // receiver ends a frame after four CRC bytes.
    for (int shift = 24; shift >= 0; shift -= 8) appendEscaped(frame.bytes, static_cast<std::uint8_t>(crc >> shift));
}

std::vector<std::uint8_t> Weather::encodeFrame(std::uint8_t type, const std::uint8_t* payload, std::size_t count)
{
    WeatherFrameBuffer frame;
    // Each of the type, length, payload and CRC bytes (count + 9 in all) can double when escaped,
    // plus one flag. For example, a 10-byte payload reserves 39 bytes.
    frame.bytes.reserve(2 * (count + 9) + 1);
    beginFrame(frame, type, static_cast<std::uint32_t>(count));
    putBytes(frame, payload, count);
    finishFrame(frame);
    return std::move(frame.bytes);
}

bool Weather::sendFrame(const WeatherFrameBuffer& frame)
{
    SerialPort* port = writerPort_.load(kAcquire);
    if (!port || frame.bytes.empty()) return false;
    std::uint32_t written = 0;
    const auto size = static_cast<std::uint32_t>(frame.bytes.size());
    // The send counts as done only when the whole frame was written in one call.
    return port->write(frame.bytes.data(), size, written) && written == size;
}

// ---- writer -------------------------------------------------------------------------------------

void Weather::writer()
{
    WatchdogClient client(kWeatherWriterName, host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    if (!writerRun_.load(kAcquire)) return;
    // The watchdog is kicked on every turn, so a stall in writerTurn shows up as a missed kick.
    runGuardedRegion(kWeatherWriterRegionFirst, kWeatherWriterRegionLast, [&] {
        while (writerRun_.load(kAcquire)) {
            client.kick(60000, 0);
            writerTurn();
            // One second between turns; a detach ends the wait at once.
            writerWake_.wait(1000);
        }
    });
}

// ---- render thread ------------------------------------------------------------------------------

void Weather::startRenderer()
{
    // A second start does nothing while the thread exists.
    if (renderThread_.started()) return;
    renderRun_.store(1, kRelease);
    if (!renderThread_.start(kWeatherRenderName, [this] { renderThread(); }, host::kPriorityBelowNormal))
        renderRun_.store(0, kRelease);
}

void Weather::stopRendererIfIdle()
{
    if (!renderThread_.started()) return;
    if (hasReader()) return;
    // The renderer stays while any user remains: this reader, an ADS-B input port, or relayed
    // ADS-B data.
    if (const ADSB* adsb = gAdsb; adsb && (adsb->hasInputPort() || adsb->holdsRelayedData())) return;
    renderRun_.store(0, kRelease);
    renderWake_.release();
    // The priority is raised from below normal before the wait, so the stop does not depend on the
    // thread getting time at a low priority.
    renderThread_.setPriority(host::kPriorityNormal);
    renderThread_.wait(host::kInfinite);
    renderThread_.close();
}

void Weather::wakeRenderer() { renderWake_.release(); }

void Weather::renderThread()
{
    runGuardedRegion(kWeatherRenderRegionFirst, kWeatherRenderRegionLast, [&] {
        while (renderRun_.load(kAcquire)) {
            // The wait ends on a release or after kRenderWaitMs, so the pictures are redrawn even
            // without new radar.
            renderWake_.wait(kRenderWaitMs);
            // Checking the flag again stops a wake from a stop request from drawing one more time.
            if (!renderRun_.load(kAcquire)) break;
            renderOnce();
        }
    });
}

void Weather::renderOnce()
{
    float lat = 0.0f, lon = 0.0f;
    weatherViewCentre(lat, lon);  // the same centre the display status frame sends
    renderRadarPictures(lat, lon, gMapView.pixelsPerUnit.load(kRelaxed));
    // renderCount_ counts finished renders.
    renderCount_.fetch_add(1, kRelaxed);
}

// ---- the map's LOOP key -------------------------------------------------------------------------

int radarLoopChoice(int) { return gRadarLoop.load(kRelaxed) ? 0 : 1; }

int radarLoopOn(int)
{
    // The wake starts the loop drawing at once, without waiting for the render timeout.
    gRadarLoop.store(1, kRelaxed);
    if (Weather* weather = gWeather) weather->wakeRenderer();
    return 0;
}

int radarLoopOff(int)
{
    // Turning the loop off does not wake the renderer; the change takes effect on its next turn.
    gRadarLoop.store(0, kRelaxed);
    return 0;
}
