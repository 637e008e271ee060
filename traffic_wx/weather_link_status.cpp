// The weather link's status side: the parsers of types 0, 1, 2 and 4 behind the product dispatch,
// the writer's turn (upload step, display status frame, request frame) and the upload's start and
// cancel, with the inventory's questions to the program's stores.
#include "traffic_wx/weather.h"

#include "base/clock/utc_clock.h"
#include "base/serial_port.h"
#include "host/time.h"
#include "traffic_wx/satellite_stores.h"
#include "traffic_wx/tfr_store.h"
#include "traffic_wx/winds_aloft_store.h"

#include <algorithm>
#include <mutex>

namespace {

// Clamps the store's count to what the request block holds and copies that many into out, which
// must have room for WeatherRequestBlock::kMaxEntries. The list is freed here with delete[], and a
// null list gives 0 whatever count came back.
std::size_t wxCopyOut(std::uint32_t* list, std::size_t n, std::uint32_t* out)
{
    n = std::min(n, WeatherRequestBlock::kMaxEntries);
    if (list) std::copy(list, list + n, out);
    delete[] list;
    return list ? n : 0;
}

// The entry array on the stack has the inventory's size, so the count is clamped before the frames
// are turned into the store's entry form.
std::size_t wxMissingRadar(const WeatherInventoryFrame* frames, std::size_t count, std::uint32_t* out)
{
    RadarInventoryEntry entries[WeatherInventory::kMaxEntries];
    count = std::min(count, WeatherInventory::kMaxEntries);
    for (std::size_t i = 0; i < count; ++i)
        entries[i] = {frames[i].time, frames[i].latitude, frames[i].longitude, frames[i].key};
    std::uint32_t* list = nullptr;
    const std::size_t n = gWeatherFrameStore.missingFrames(entries, count, &list);
    return wxCopyOut(list, n, out);
}

// The lightning times reach the store without a cap; only the answer is clamped.
std::size_t wxMissingLightning(const std::uint32_t* times, std::size_t count, std::uint32_t* out)
{
    std::uint32_t* list = nullptr;
    const std::size_t n = gLightningStore.missingTimes(times, count, &list);
    return wxCopyOut(list, n, out);
}

// This does the same clamp, copy and free as wxCopyOut, written out because the store answers with
// a byte list rather than 32-bit words.
std::size_t wxMissingWinds(const std::uint8_t* levels, const std::uint32_t* times, std::size_t count, std::uint8_t* out)
{
    WindsInventoryEntry entries[WeatherInventory::kMaxEntries];
    count = std::min(count, WeatherInventory::kMaxEntries);
    for (std::size_t i = 0; i < count; ++i) entries[i] = {levels[i], times[i]};
    std::uint8_t* list = nullptr;
    std::size_t n = gWindsAloftStore.selectMissing(entries, count, &list);
    n = std::min(n, WeatherRequestBlock::kMaxEntries);
    if (list) std::copy(list, list + n, out);
    delete[] list;
    return list ? n : 0;
}

// The version is read under the store's mutex, the same one drawAirmets holds while it walks the
// polygons.
std::uint32_t wxAirmetTime()
{
    std::lock_guard lock(gAirmetStore.mutex);
    return gAirmetStore.currentVersion();
}

}  // namespace

const WeatherInventoryQueries& programInventoryQueries()
{
    // The table is built on first use as a function-local static, so it is initialised once even
    // with several threads. Every inventory end gets the same table, and offerTime passes the
    // receiver's seconds to the UTC clock.
    static const WeatherInventoryQueries queries = [] {
        WeatherInventoryQueries q;
        q.missingRadar = wxMissingRadar;
        q.missingLightning = wxMissingLightning;
        q.missingWinds = wxMissingWinds;
        q.metarTime = [] { return gMetarStore.productTime(); };
        q.airmetTime = wxAirmetTime;
        q.tfrTime = [] { return gTfrStore.setTime(); };
        q.tafTime = [] { return gTafStore.productTime(); };
        q.offerTime = [](std::uint32_t seconds) { gUtcClock.offerSeconds(2, seconds); };
        return q;
    }();
    return queries;
}

void Weather::beginStatus(std::uint8_t type)
{
    // Type 1 goes to the upload parser, not the status records, and any type without a parser is
    // ignored here, as in feed and end.
    switch (type) {
    case kWxVersion: status.beginVersion(); break;
    case kWxUpload: upload.begin(); break;
    case kWxInventory: status.beginInventory(); break;
    case kWxRadioStatus: status.beginRadio(); break;
    default: break;
    }
}

void Weather::feedStatus(std::uint8_t type, const std::uint8_t* bytes, std::size_t count)
{
    switch (type) {
    case kWxVersion: status.feedVersion(bytes, count); break;
    case kWxUpload: upload.feed(bytes, count); break;
    case kWxInventory: status.feedInventory(bytes, count); break;
    case kWxRadioStatus: status.feedRadio(bytes, count); break;
    default: break;
    }
}

void Weather::endStatus(std::uint8_t type)
{
    switch (type) {
    case kWxVersion: status.endVersion(host::tick()); break;
    // The upload's end is given the request mutex, the one the writer holds while it builds the
    // request frame.
    case kWxUpload: upload.end(status.requestMutex); break;
    case kWxInventory: status.endInventory(programInventoryQueries()); break;
    case kWxRadioStatus: {
        // The receiver entering its start-up sequence has restarted: the products it sends next
        // may carry versions below the ones shown.
        const bool starting = status.powerUpTick() != 0;
        status.endRadio(host::tick());
        if (!starting && status.powerUpTick() != 0) {
            gMetarStore.receiverRestarted();
            gTafStore.receiverRestarted();
        }
        break;
    }
    default: break;
    }
}

namespace {

// The writer port as the upload's frame sink.
class WxWriterPortSink : public WeatherFrameSink {
public:
    explicit WxWriterPortSink(Weather& w) : weather_(w) {}
    void sendFrame(const std::uint8_t* bytes, std::size_t count) override { weather_.sendRawFrame(bytes, count); }

private:
    Weather& weather_;
};

}  // namespace

void Weather::writerTurn()
{
    // All three builds share txFrame_, so each frame is sent before the next one is built.
    uploadStep();
    writeStatusFrame();
    writeRequestFrame();
}

void Weather::uploadStep()
{
    // A sink over the writer port is made for each step and ignores whether the write worked; a
    // set frameSink takes its place.
    WxWriterPortSink sink(*this);
    upload.step(*txFrame_, frameSink ? *frameSink : sink, status.requestMutex);
}

void Weather::writeStatusFrame()
{
    buildWeatherDisplayStatus(*txFrame_, weatherDisplayStatusInputs());
    sendRawFrame(txFrame_->data(), txFrame_->size());
}

void Weather::writeRequestFrame()
{
    bool built;
    {
        std::lock_guard lock(status.requestMutex);
        // The block is read under the mutex that the reader's ends also use, and the port write
        // happens only after the lock is released. Nothing is sent when no request was built.
        built = buildWeatherRequest(*txFrame_, status.requests);
    }
    if (built) sendRawFrame(txFrame_->data(), txFrame_->size());
}

void Weather::startUpload() { upload.start(); }
void Weather::cancelUpload() { upload.cancel(); }

bool Weather::sendRawFrame(const std::uint8_t* bytes, std::size_t count)
{
    // With a frameSink set, the frame always counts as sent; otherwise the result is false when no
    // writer port is bound or fewer bytes were written than given.
    if (frameSink) {
        frameSink->sendFrame(bytes, count);
        return true;
    }
    SerialPort* port = writerPort_.load(std::memory_order_acquire);
    if (!port) return false;
    std::uint32_t written = 0;
    return port->write(bytes, static_cast<std::uint32_t>(count), written) && written == count;
}
