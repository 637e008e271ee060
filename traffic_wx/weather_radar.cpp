// The radar pictures of the weather render thread and their placement on the map: up to five loop
// slots of satellite radar frames (slot 4 the newest) and one picture of the datalink NEXRAD
// blocks, each an 8-bit picture twice the map's larger side, recycled between passes. The render
// thread draws into the working picture without a lock and takes the imagery mutex only to swap
// pictures and slot fields; the map holds the mutex while it places a picture.
#include "traffic_wx/weather.h"

#include "base/geo/geodesy.h"
#include "base/page_id.h"
#include "base/raster/dib8.h"
#include "base/raster/dib8_rotate.h"
#include "host/time.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "settings/map_state_values.h"
#include "settings/units.h"
#include "traffic_wx/nexrad_store.h"
#include "traffic_wx/satellite_stores.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr double kRadarPi = 3.14159265358979323846;
constexpr double kRadarDegToRad = kRadarPi / 180.0;
// Metres to feet to nautical miles.
constexpr double kRadarNmPerMetre = 3.2808398950131235 * 0.00016457884049706666;
// Nautical miles per radian of a great circle, 10800 / pi, since one minute of arc is one nautical
// mile.
constexpr double kRadarNmPerRadian = 3437.7467707849396;

// ((a - b + 3 pi) mod 2 pi) - pi.
double radarWrappedDifference(double a, double b)
{
    double d = std::fmod(a - b + 3.0 * kRadarPi, 2.0 * kRadarPi);
    if (d < 0.0) d += 2.0 * kRadarPi;
    return d - kRadarPi;
}

}  // namespace

std::uint8_t Weather::levelColour(int level) const
{
    // Levels 0 to 7 and 9 have weather colours; 8 and 10 to 15 stay transparent (index 0).
    if ((level >= 0 && level <= 7) || level == 9) return colours_[level];
    return 0;
}

std::unique_ptr<Dib8> Weather::makeRadarPicture() const
{
    // Width and height come from pictureSizes_ 0 and 1. A picture that failed to allocate gives
    // null, which callers treat as no working picture.
    auto picture = std::make_unique<Dib8>(pictureSizes_[0], pictureSizes_[1]);
    if (!picture->valid()) return nullptr;
    return picture;
}

bool Weather::drawRadarFrame(Dib8& picture, const RadarFrame& frame, double scale)
{
    // The no-data hatch stays wherever no frame cell lands, and the result is true in every case.
    picture.fillNoDataHatch();
    if (!frame.pixels || frame.columns == 0 || frame.rows == 0) return true;
    const int width = picture.width(), height = picture.height();
    // The frame's reference cell sits at the picture centre. h is a cell's height in pixels:
    // yPixelSize in metres, turned into nm and multiplied by scale in pixels per nm.
    const double cx = width / 2, cy = height / 2;
    const double k = scale * kRadarNmPerMetre;
    const double h = frame.yPixelSize * k;
    if (!(h > 0.0)) return true;
    const double cellHeightNm = frame.yPixelSize * kRadarNmPerMetre;
    const double cosAnchor = std::cos(frame.latitude);
    if (!(cosAnchor > 0.0)) return true;
    const int refRow = frame.referenceRow, refCol = frame.referenceColumn;
    // Rows whose span (boundary above, boundary below] meets the picture.
    const double rowLo = std::floor(refRow + (0.0 - cy) / h);
    const double rowHi = std::ceil(refRow + (height - cy) / h) + 1.0;
    const int firstRow = static_cast<int>(std::max(0.0, rowLo));
    const int lastRow = static_cast<int>(std::min(static_cast<double>(frame.rows) - 1.0, rowHi));
    std::uint8_t* bits = picture.bits();
    const int stride = picture.stride();
    for (int r = firstRow; r <= lastRow; ++r) {
        // Row r runs from its rounded upper boundary plus one to its rounded lower boundary, so
        // neighbouring rows neither overlap nor leave gaps. For cy 240, h 2.5 and reference row
        // 10, row 10 covers y 239 to 240 and row 11 covers y 241 to 243.
        const int top = static_cast<int>(std::lround(cy + (r - 1 - refRow) * h)) + 1;
        const int bottom = static_cast<int>(std::lround(cy + (r - refRow) * h));
        const int y0 = std::max(top, 0), y1 = std::min(bottom, height - 1);
        if (y0 > y1) continue;
        // Each row lies one cell height further south, at pi / 10800 radians per nm, and the cell
        // width scales with cos(phi) against the anchor latitude.
        const double phi = frame.latitude - (r - refRow) * cellHeightNm * kRadarPi / 10800.0;
        const double p = frame.xPixelSize * k * std::cos(phi) / cosAnchor;
        if (!(p > 0.0)) continue;
        const double colLo = std::floor(refCol + (0.0 - cx) / p);
        const double colHi = std::ceil(refCol + (width - cx) / p) + 1.0;
        const int firstCol = static_cast<int>(std::max(0.0, colLo));
        const int lastCol = static_cast<int>(std::min(static_cast<double>(frame.columns) - 1.0, colHi));
        const std::uint8_t* levels = frame.pixels + static_cast<std::size_t>(r) * frame.columns;
        for (int c = firstCol; c <= lastCol; ++c) {
            const int left = static_cast<int>(std::lround(cx + (c - 1 - refCol) * p)) + 1;
            const int right = static_cast<int>(std::lround(cx + (c - refCol) * p));
            const int x0 = std::max(left, 0), x1 = std::min(right, width - 1);
            if (x0 > x1) continue;
            const std::uint8_t colour = levelColour(levels[c]);
            for (int y = y0; y <= y1; ++y)
                std::memset(bits + static_cast<std::size_t>(height - 1 - y) * stride + x0, colour,
                            static_cast<std::size_t>(x1 - x0 + 1));
        }
    }
    return true;
}

bool Weather::drawDatalinkRadar(Dib8& picture, double centreLatDeg, double centreLonDeg, double scale)
{
    picture.fillNoDataHatch();
    // A 16-entry table for the datalink levels: 0 to 7 take the weather colours and the rest stay
    // index 0.
    std::uint8_t colours[16] = {};
    for (int i = 0; i < 8; ++i) colours[i] = colours_[i];  // levels 8 to 15 stay index 0
    // At the pass's scale, which the picture is recorded under (the map may have zoomed since).
    renderNexrad(picture, centreLatDeg, centreLonDeg, colours, static_cast<float>(scale));
    return true;
}

void Weather::renderRadarPictures(double centreLatDeg, double centreLonDeg, double scale)
{
    // Nothing is rendered until initDrawing has run.
    if (!drawingReady_) return;
    viewLat_ = centreLatDeg * kRadarDegToRad;
    viewLon_ = centreLonDeg * kRadarDegToRad;
    viewCos_ = std::cos(viewLat_);
    viewScale_ = scale;
    int freeSlots = 5;
    int rendered = 0;
    bool walked = false;

    RadarFrame* frame = gWeatherFrameStore.first();
    // The store's first frame fills slot 4, the next slot 3, and so on. Further frames are walked
    // only while the radar background, the shown radar and the loop are all on; otherwise only
    // slot 4 is refreshed. The frame is handed back whenever the walk stops on it.
    while (frame) {
        walked = true;
        if (!working_) working_ = makeRadarPicture();
        if (!working_) {
            gWeatherFrameStore.release(frame);
            break;
        }
        const int slot = --freeSlots;
        ++rendered;
        const SlotView view{frame->latitude / kRadarDegToRad, frame->longitude / kRadarDegToRad, scale, frame->key};
        // A frame newer than its slot, or an empty slot, shifts slots 0 to slot-1 down by one, and
        // slot 0's picture becomes the next working picture. Times 100, 200, 300, 400 and 450 with
        // a newest frame at 500 become 200, 300, 400, 450 and 500.
        if (frame->time > slotTimes_[slot] || !slots_[slot]) {
            drawRadarFrame(*working_, *frame, scale);
            std::lock_guard lock(imageryMutex_);
            std::unique_ptr<Dib8> givenUp = std::move(slots_[0]);
            for (int i = 0; i < slot; ++i) {
                slots_[i] = std::move(slots_[i + 1]);
                slotTimes_[i] = slotTimes_[i + 1];
                slotViews_[i] = slotViews_[i + 1];
            }
            slots_[slot] = std::move(working_);
            slotTimes_[slot] = frame->time;
            slotViews_[slot] = view;
            working_ = std::move(givenUp);
        } else if (!(slotViews_[slot].scale == view.scale && slotViews_[slot].stamp == view.stamp &&
                     slotViews_[slot].latitude == view.latitude && slotViews_[slot].longitude == view.longitude)) {
            drawRadarFrame(*working_, *frame, scale);
            std::lock_guard lock(imageryMutex_);
            std::swap(working_, slots_[slot]);
            slotViews_[slot] = view;
        }
        const bool more = freeSlots > 0 && gMapBackground.load(std::memory_order_relaxed) == kMapBackgroundRadar &&
                          gMapRadarShown.load(std::memory_order_relaxed) != 0 &&
                          gRadarLoop.load(std::memory_order_relaxed) != 0;
        if (!more) {
            gWeatherFrameStore.release(frame);
            break;
        }
        frame = gWeatherFrameStore.next(frame);
    }

    // The datalink picture: kept while the view moved less than the view radius at one scale.
    bool changed = false;
    const host::Tick t = getNexradImageTime(&changed);
    if (t != 0) {
        if (!working_) working_ = makeRadarPicture();
        if (working_) {
            ++rendered;
            const double moved = convertDistanceToUser(static_cast<float>(computeFlatRange(
                static_cast<float>(datalinkLat_), static_cast<float>(datalinkLon_), static_cast<float>(centreLatDeg),
                static_cast<float>(centreLonDeg), nullptr)));
            // The datalink picture is redrawn at the current centre when none exists, the scale
            // differs, the blocks changed, or the centre moved at least the view radius.
            const bool keep = datalink_ && scale == datalinkScale_ && !changed &&
                              moved < gMapView.viewRadius.load(std::memory_order_relaxed);
            if (!keep) {
                drawDatalinkRadar(*working_, centreLatDeg, centreLonDeg, scale);
                std::lock_guard lock(imageryMutex_);
                std::swap(working_, datalink_);
                datalinkTime_ = t;
                datalinkLat_ = centreLatDeg;
                datalinkLon_ = centreLonDeg;
                datalinkScale_ = scale;
            }
        }
    } else if (datalinkScale_ != 0.0) {
        // No current blocks: the old picture is not shown any more.
        std::lock_guard lock(imageryMutex_);
        // A zero scale makes drawRadarOnMap skip the datalink picture, which is kept for reuse.
        datalinkTime_ = 0;
        datalinkScale_ = 0.0;
    }

    std::lock_guard lock(imageryMutex_);
    picturesRendered_.store(rendered, std::memory_order_relaxed);
    // Slots below the lowest one filled in this pass are emptied, and their pictures become the
    // working picture when none is held. Two frames walked leave freeSlots at 3 and clear slots 0
    // to 2.
    const int emptyUpTo = walked ? freeSlots : 4;  // an empty store keeps slot 4
    for (int i = 0; i < emptyUpTo; ++i) {
        slotTimes_[i] = 0;
        if (!slots_[i]) continue;
        if (!working_) working_ = std::move(slots_[i]);
        else slots_[i].reset();
    }
}

RadarImageResult Weather::drawRadarOnMap(host::DrawContext& dc, double centreLatDeg, double centreLonDeg, int left,
                                         int top, int right, int bottom, int centreOffsetY, float pixelsPerUnit)
{
    // The picture is chosen and placed under the imagery mutex, so the render thread cannot swap
    // it during the copy.
    std::lock_guard lock(imageryMutex_);
    const double scale = pixelsPerUnit;
    // A slot qualifies only with a picture and a time, drawn at the map's current pixels per unit.
    auto qualifies = [&](int i) { return slotTimes_[i] != 0 && slots_[i] && slotViews_[i].scale == scale; };
    int chosen = -1;
    if (gRadarLoop.load(std::memory_order_relaxed) == 0) {
        for (int i = 4; i >= 0 && chosen < 0; --i)
            if (qualifies(i)) chosen = i;
    } else {
        int oldest = -1;
        for (int i = 0; i <= 4 && oldest < 0; ++i)
            if (qualifies(i)) oldest = i;
        const host::Tick now = host::tick();
        const std::uint32_t age = host::ageMs(now, loopStepTick_);
        // A step after 1 s, or after 3 s while slot 4 shows, moves to the first qualifying slot
        // later than the one shown, wrapping to the oldest. Between steps the shown frame stays,
        // or the oldest if the shown frame is gone.
        if (oldest >= 0 && age >= (newestShowing_ ? 3000u : 1000u)) {
            loopStepTick_ = now;
            for (int i = 0; i <= 4 && chosen < 0; ++i)
                if (qualifies(i) && slotTimes_[i] > shownFrameTime_) chosen = i;
            if (chosen < 0) chosen = oldest;
        } else if (oldest >= 0) {
            for (int i = 0; i <= 4 && chosen < 0; ++i)
                if (qualifies(i) && slotTimes_[i] == shownFrameTime_) chosen = i;
            if (chosen < 0) chosen = oldest;
        }
        newestShowing_ = chosen == 4;
    }

    const Dib8* picture = nullptr;
    double anchorLat = 0.0, anchorLon = 0.0;
    RadarImageResult result;
    if (chosen >= 0) {
        picture = slots_[chosen].get();
        anchorLat = slotViews_[chosen].latitude * kRadarDegToRad;
        anchorLon = slotViews_[chosen].longitude * kRadarDegToRad;
        result.time = slotTimes_[chosen];
    } else if (datalink_ && datalinkScale_ != 0.0 && datalinkScale_ == scale) {
        picture = datalink_.get();
        anchorLat = datalinkLat_ * kRadarDegToRad;
        anchorLon = datalinkLon_ * kRadarDegToRad;
        result.reference = datalinkTime_;
    }
    // This is 0 when no slot is shown, so the next loop step starts from the oldest slot.
    shownFrameTime_ = result.time;
    if (!picture) return {};

    const double lat = centreLatDeg * kRadarDegToRad, lon = centreLonDeg * kRadarDegToRad;
    // The pixel offset from the picture's anchor to the map centre is the angle difference in nm
    // times pixels per nm, with longitude shrunk by cos of the anchor latitude. 0.01 rad at the
    // equator and scale 2 give about 34.4 nm, or 68.8 pixels.
    double dx = radarWrappedDifference(lon, anchorLon) * kRadarNmPerRadian * std::cos(anchorLat) * scale;
    double dy = radarWrappedDifference(lat, anchorLat) * kRadarNmPerRadian * scale;
    const PageId page = currentPage();
    if (page != PageId::MapNorthUp && page != PageId::MapCursor) {
        // On the map pages that may turn, the offset is rounded to whole pixels before it is turned,
        // also when the turn is 0 (north up, or a heading or track of 000): truncated, the picture
        // could sit a pixel off. The north-up and cursor pages take the offset as it is.
        dx = std::round(dx);
        dy = std::round(dy);
        const double theta = mapRotation();
        if (theta != 0.0) {
            // The turned picture goes into the shared map raster, which must match the picture's
            // size; otherwise nothing is drawn but the time is still returned.
            Dib8* raster = gMapRasterA.load(std::memory_order_acquire);
            if (!raster || raster->width() != picture->width() || raster->height() != picture->height()) return result;
            rotateDib8(*raster, *picture, static_cast<float>(2.0 * kRadarPi - theta), 0, 0, picture->width(),
                       picture->height(), 0, 0, raster->width(), raster->height());
            picture = raster;
            const double rx = dx * std::cos(theta) - dy * std::sin(theta);
            const double ry = dy * std::cos(theta) + dx * std::sin(theta);
            dx = rx;
            dy = ry;
        }
    }
    const int w0 = right - left + 1, h0 = bottom - top + 1;
    // Offsets of a million pixels or more, and NaN, are not drawn, which keeps the int conversions
    // below in range.
    if (!(std::fabs(dx) < 1e6 && std::fabs(dy) < 1e6)) return result;
    const int sourceX = picture->width() / 2 + static_cast<int>(dx);
    const int sourceY = picture->height() / 2 - static_cast<int>(dy);
    int sx = sourceX - w0 / 2, sy = sourceY - h0 / 2 - centreOffsetY;
    // The window's centre is left + w0 / 2, the same half width the source rectangle takes.
    int destX = left + (gMapView.centreX.load(std::memory_order_relaxed) - (left + w0 / 2)), destY = top;
    int w = w0, h = h0;
    // A source start before the picture's edge moves the destination by the same amount and
    // shrinks the copy. The far edges are clipped to the picture, and black pixels are left out by
    // the keyed copy.
    if (sx < 0) { destX -= sx; w += sx; sx = 0; }
    if (sy < 0) { destY -= sy; h += sy; sy = 0; }
    w = std::min(w, picture->width() - sx);
    h = std::min(h, picture->height() - sy);
    if (w < 1 || h < 1) return result;
    dc.copyKeyedFrom(destX, destY, w, h, *picture->picture(), sx, sy, host::rgb(0, 0, 0));
    return result;
}
