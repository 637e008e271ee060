#pragma once
// The satellite weather receiver link (device code 23): one object, gWeather, created at start-up.
//
// Frames, the same in both directions: flag 0x7E, product type, payload length (u32 big-endian),
// payload, CRC-32 (zlib's, big-endian) over type, length and payload. After the flag, 0x7D stands for
// the next byte XOR 0x20; the display also escapes 0x7E, 0x7D and 0x20 when it sends. There is no
// closing flag, and a 0x7E anywhere starts a new frame.
//
// Threads:
// - "Weather::reader" frames what the receiver sends with an eight-state receive machine and streams
//   each product's payload, in pieces of at most 128 bytes, to the product's handler (the status
//   parsers of types 0, 1, 2 and 4, or one of the seven stores) by begin, feed and end. It is the
//   only writer of the status records, the inventory results and all store contents.
// - "Weather::writer" answers once a second: the upload step, a display status frame and, when the
//   inventory showed something missing, a product request (request block under requestMutex).
// - the render thread turns the stored radar frames into map pictures when woken (at least every
//   30 s); it lives while the weather reader or the ADS-B reader is bound.
// The UI thread binds and unbinds ports (the port router), reads the status fields without a lock
// (single words, each written whole), starts and cancels the upload and switches the radar loop.

#include "host/brush.h"
#include "host/draw_context.h"
#include "host/mutex.h"
#include "host/picture.h"
#include "host/semaphore.h"
#include "host/thread.h"
#include "traffic_wx/metar_store.h"
#include "traffic_wx/weather_status.h"
#include "traffic_wx/weather_upload.h"
#include "traffic_wx/weather_writer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Dib8;
class SerialPort;
class WatchdogClient;
struct RadarFrame;
struct StrikeSet;
struct TfrRecord;
struct TfrDrawingCache;
struct TfrPoint;
struct PointQueue;

// What the radar image drawing hands back: the satellite frame's time (UTC seconds, 0 when none)
// and the time of the datalink picture shown (0 when none).
struct RadarImageResult {
    std::uint32_t time = 0;
    std::uint32_t reference = 0;
};

// The product type byte of a frame.
enum WeatherProduct : std::uint8_t {
    kWxVersion = 0,      // receiver processor software version (status parser)
    kWxUpload = 1,       // reply to the software upload (upload parser)
    kWxInventory = 2,    // product inventory (inventory parser)
    kWxRequest = 3,      // product request: sent by the display, never accepted
    kWxRadioStatus = 4,  // radio status (receiver to display) / display status (display to receiver)
    kWxRadar = 5,
    kWxLightning = 6,
    kWxMetar = 7,
    kWxAirmet = 8,
    kWxWinds = 9,
    kWxTfr = 10,
    kWxTaf = 11,
};

// Frame bytes of the display's transmit encoder: the frame is escaped as it is written and the
// CRC-32 runs over the unescaped type, length and payload bytes.
struct WeatherFrameBuffer {
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc = 0;
};

class Weather {
public:
    // Receive machine states (a 0x7E forces kRxFlag from any state).
    enum RxState : std::uint32_t {
        kRxIdle = 0, kRxFlag = 1, kRxLength = 2, kRxLengthEscaped = 3, kRxPayload = 4,
        kRxPayloadEscaped = 5, kRxCrc = 6, kRxCrcEscaped = 7,
    };
    static constexpr std::size_t kChunkBytes = 128;
    static constexpr std::uint32_t kReaderDataTimeoutMs = 65000;
    static constexpr std::uint32_t kRenderWaitMs = 30000;

    Weather();
    virtual ~Weather();
    Weather(const Weather&) = delete;
    Weather& operator=(const Weather&) = delete;

    // ---- drawing resources (start-up hands the back buffer's context, 400 and 240) ----
    void initDrawing(host::DrawContext& dc, int width, int height);
    void releaseDrawing();
    // Weather colours 0 to 9 (palette indexes; 8 stays 0).
    std::uint8_t weatherColour(int i) const { return (i >= 0 && i < 10) ? colours_[i] : 0; }
    const host::BrushRef& hatchBrush() const { return hatchBrush_; }
    const host::PictureRef& hatchBitmap() const { return hatchBitmap_; }
    int pictureSize(int i) const { return (i >= 0 && i < 4) ? pictureSizes_[i] : 0; }

    // ---- the port router (device code 23) ----
    void attachReader(SerialPort* port);
    void detachReader();
    void attachWriter(SerialPort* port);
    void detachWriter();
    // True while a reader port is bound (a weather receiver is configured).
    virtual bool hasReader() const { return readerPort_.load(std::memory_order_acquire) != nullptr; }
    bool hasWriter() const { return writerPort_.load(std::memory_order_acquire) != nullptr; }
    SerialPort* readerPort() const { return readerPort_.load(std::memory_order_acquire); }

    // ---- receiving ----
    // One read's bytes through the receive machine (the reader thread's turn after its read; tests
    // and fuzzing call it while no reader is bound). The chunk buffer is emptied first and a payload
    // still open at the end is handed on.
    void receive(const std::uint8_t* bytes, std::size_t count);
    std::uint32_t receiveState() const { return rxState_; }
    // The product dispatch: begin (false for types not accepted), feed (updates the running CRC-32
    // first), end (stamps the reader port, then applies or commits).
    bool beginProduct(std::uint8_t type);
    void feedProduct(std::uint8_t type, const std::uint8_t* bytes, std::size_t count, std::uint32_t& crc);
    void endProduct(std::uint8_t type);

    // ---- transmit encoder ----
    // Starts a frame: flag, then type and length escaped; the CRC starts over.
    static void beginFrame(WeatherFrameBuffer& frame, std::uint8_t type, std::uint32_t length);
    static void putByte(WeatherFrameBuffer& frame, std::uint8_t byte);
    static void putU16(WeatherFrameBuffer& frame, std::uint16_t value);
    static void putU32(WeatherFrameBuffer& frame, std::uint32_t value);
    static void putBytes(WeatherFrameBuffer& frame, const std::uint8_t* bytes, std::size_t count);
    // Appends the CRC-32 (escaped).
    static void finishFrame(WeatherFrameBuffer& frame);
    // A whole frame of one payload.
    static std::vector<std::uint8_t> encodeFrame(std::uint8_t type, const std::uint8_t* payload, std::size_t count);
    // Writes the frame to the writer port; false when none is bound or the write failed.
    bool sendFrame(const WeatherFrameBuffer& frame);
    // Writes built frame bytes to frameSink when one is set, else to the writer port.
    bool sendRawFrame(const std::uint8_t* bytes, std::size_t count);

    // ---- render thread ----
    void startRenderer();
    void stopRendererIfIdle();
    // Releases the render semaphore once (radar commit, each map render, LOOP on).
    virtual void wakeRenderer();
    // One render: the map view's centre on the map pages, the own position elsewhere.
    void renderOnce();
    bool rendererRunning() const { return renderRun_.load(std::memory_order_acquire) != 0; }
    std::uint32_t renderCount() const { return renderCount_.load(std::memory_order_relaxed); }

    // ---- radar pictures and overlays (the map's calls) ----
    void renderRadarPictures(double centreLatDeg, double centreLonDeg, double scale);
    bool drawRadarFrame(Dib8& picture, const RadarFrame& frame, double scale);
    bool drawDatalinkRadar(Dib8& picture, double centreLatDeg, double centreLonDeg, double scale);
    // The palette index of a frame level (levels without a weather colour: 0, transparent).
    std::uint8_t levelColour(int level) const;
    // The loop slot pictures (tests): slot 0 the oldest, 4 the newest; time 0 = empty.
    std::uint32_t slotTime(int i) const { return (i >= 0 && i < 5) ? slotTimes_[i] : 0; }
    // The TFR shown selected (index 255, dotted frame); 0: none. Each TFR render takes it from the
    // map: the identifier of the selection while the map cursor (its highlight) is shown and the
    // selection is a TFR's vertex.
    std::atomic<std::uint32_t> highlightedTfrId{0};
    std::uint32_t selectedTfrId();
    // Group pictures rendered so far (tests: a zoom redraws each once, a pan none).
    std::uint32_t tfrGroupsRendered() const { return tfrGroupsRendered_.load(std::memory_order_relaxed); }
    // The largest side of a TFR group or overlay picture.
    static constexpr int kMaxTfrPictureSide = 4096;
    std::uint32_t shownLightningTime() const { return shownLightningTime_; }
    const Dib8* slotPicture(int i) const { return (i >= 0 && i < 5) ? slots_[i].get() : nullptr; }
    bool hasRadarPictures() const { return picturesRendered_.load(std::memory_order_relaxed) != 0; }
    virtual RadarImageResult drawRadarOnMap(host::DrawContext&, double centreLatDeg, double centreLonDeg, int left,
                                            int top, int right, int bottom, int centreOffsetY, float pixelsPerUnit);
    virtual void drawAirmets(host::DrawContext&);
    virtual void drawLightning(host::DrawContext&, std::uint32_t radarReference);
    // The winds aloft barbs of the first record at or above a level (thousands of feet): the
    // record's time, 0 when none is held.
    virtual std::uint32_t drawWinds(host::DrawContext&, int levelThousandsFt, float rotation);
    virtual void drawTfrs(host::DrawContext&);
    // True while a radar product is being received.
    virtual bool isRadarLoading() const { return rxType_.load(std::memory_order_relaxed) == kWxRadar; }

    // ---- status records (types 0, 2 and 4) and the request block ----
    // The tick of the last complete radio status and the tick since which the receiver reports not
    // ready (0: none).
    virtual std::uint32_t statusTick() const { return status.statusTick(); }
    virtual std::uint32_t notReadyTick() const { return status.powerUpTick(); }
    // The parsers, the records (whole copies) and the request block with its mutex.
    WeatherStatus status;
    // One writer turn after the watchdog kick: upload step, display status, request.
    void writerTurn();
    void writeStatusFrame();
    void writeRequestFrame();

    // ---- software upload ----
    void startUpload();
    void cancelUpload();
    void uploadStep();
    WeatherUpload upload;
    // Where the writer's frames go: the writer port (tests put a recorder in its place).
    WeatherFrameSink* frameSink = nullptr;

protected:
    // The thread bodies.
    void reader();
    void writer();
    void renderThread();

protected:
    // The status parsers of types 0, 1, 2 and 4 (begin resets, feed walks, end applies).
    void beginStatus(std::uint8_t type);
    void feedStatus(std::uint8_t type, const std::uint8_t* bytes, std::size_t count);
    void endStatus(std::uint8_t type);
    void readLoop(WatchdogClient& client);
    void receiveByte(std::uint8_t byte);
    void flushChunk();

    // Render state (pictures of the radar loop and the datalink picture).
    mutable host::Mutex imageryMutex_;
    host::DrawContext memoryDc_;
    bool drawingReady_ = false;
    std::unique_ptr<Dib8> makeRadarPicture() const;
    // The TFR overlay: one group's picture at a scale (false: skipped), and the overlay state.
    bool renderTfrGroup(const TfrRecord& record, TfrDrawingCache& cache, float scale);
    struct TfrOverlayState {
        int neededWidth = 0, neededHeight = 0;
        int referenceX = 0, referenceY = 0;
        std::unique_ptr<Dib8> own, ownRotation;
    } tfrOverlay_;
    std::atomic<std::uint32_t> tfrGroupsRendered_{0};
    // The strike set the lightning overlay shows (under the lightning store's mutex).
    const StrikeSet* chooseStrikeSet(std::uint32_t radarTime);
    std::unique_ptr<Dib8> slots_[5];
    std::unique_ptr<Dib8> working_;
    std::unique_ptr<Dib8> datalink_;
    std::uint8_t colours_[10] = {};
    host::PictureRef hatchBitmap_;
    host::BrushRef hatchBrush_;
    std::uint32_t slotTimes_[5] = {};
    struct SlotView {
        double latitude = 0.0, longitude = 0.0, scale = 0.0;
        std::uint16_t stamp = 0;
    } slotViews_[5];
    std::uint32_t datalinkTime_ = 0;
    double datalinkLat_ = 0.0, datalinkLon_ = 0.0, datalinkScale_ = 0.0;
    std::uint32_t shownFrameTime_ = 0, shownLightningTime_ = 0, loopStepTick_ = 0;
    bool newestShowing_ = false;
    int pictureSizes_[4] = {};
    double viewLat_ = 0.0, viewLon_ = 0.0, viewCos_ = 1.0, viewScale_ = 0.0;
    std::atomic<int> picturesRendered_{0};

    // Reader.
    host::Thread readerThread_;
    std::atomic<SerialPort*> readerPort_{nullptr};
    std::atomic<std::uint32_t> readerRun_{0};
    // Writer.
    host::Thread writerThread_;
    std::atomic<SerialPort*> writerPort_{nullptr};
    std::atomic<std::uint32_t> writerRun_{0};
    // Render thread (its handle and run flag change only on the UI thread; the ADS-B receiver's
    // attach and detach run there too).
    host::Thread renderThread_;
    host::Semaphore renderWake_{0, 1};
    std::atomic<std::uint32_t> renderRun_{0};
    std::atomic<std::uint32_t> renderCount_{0};

    // The receive machine (reader thread only).
    std::uint32_t rxState_ = kRxIdle;
    std::atomic<std::uint32_t> rxType_{0xFFFFFFFFu};
    std::uint32_t rxLength_ = 0;
    std::uint32_t rxCount_ = 0;
    std::uint32_t rxCrc_ = 0;
    std::uint32_t rxReceivedCrc_ = 0;
    std::uint32_t rxCrcBytes_ = 0;
    std::uint32_t rxLengthBytes_ = 0;
    std::uint8_t chunk_[kChunkBytes] = {};
    std::size_t chunkFill_ = 0;

    // The writer's frame buffer (fixed: a writer turn allocates nothing).
    std::unique_ptr<WeatherFrameBuilder> txFrame_ = std::make_unique<WeatherFrameBuilder>();
    // The writer's one-second wait (detach ends it at once).
    host::Semaphore writerWake_{0, 1};
};

extern Weather* gWeather;
// Frames whose CRC-32 did not match (reader thread writes, status pages read).
extern std::atomic<std::uint32_t> gWeatherBadChecksums;

// The TFR overlay's helpers: the pixel offset from a group centre to a point (false for kinds
// without a position), the great-circle distance in nm (direction angle out when asked), and the
// plot of a point stack's remaining points with a value.
bool projectTfrPoint(float centreLat, float centreLon, const TfrPoint& point, int* x, int* y);
double computeGreatCircleAngle(double lat1, double lon1, double lat2, double lon2, double* angle);
void plotPointStack(Dib8& picture, PointQueue& stack, std::uint8_t value);

// Empties the seven product stores (radar frames, lightning, METAR, AIRMET, winds, TFR, TAF); demo
// playback calls it when it starts.
void clearWeatherProducts();

// The map's LOOP key: its choice (0 ON while the loop runs, 1 OFF) and its two actions.
extern std::atomic<int> gRadarLoop;
int radarLoopChoice(int = 0);
int radarLoopOn(int = 0);
int radarLoopOff(int = 0);
