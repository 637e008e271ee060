/*
 * Runs the map render thread: each request from the frame wakes it to draw the map into the back
 * picture under the render mutex, then copy that picture to the front one under the blit mutex,
 * stamp gMapRenderTick and release done. On pages without a map it only runs the terrain overlay
 * into the back buffer. Starting makes the pictures, contexts, semaphores and mutexes before the
 * thread; stopping wakes the thread so it leaves its loop, waits for it, then frees them.
 */
#include "map/map_renderer.h"

#include "base/back_buffer.h"
#include "base/page_id.h"
#include "base/watchdog/fault_capture.h"
#include "map/map_render_pass.h"
#include "map/map_view.h"
#include "map/terrain_overlay.h"

MapRenderer gMapRenderer;
std::atomic<host::Tick> gMapRenderTick{0};

bool isMapRenderPage(int page)
{
    // Nine pages count as map pages; every other page skips the map draw.
    switch (static_cast<PageId>(page)) {
    case PageId::Map:
    case PageId::PfdMap:
    case PageId::MapEngine:
    case PageId::MapHsi:
    case PageId::MapCircle:
    case PageId::MapNorthUp:
    case PageId::MapCursor:
    case PageId::PfdHsi:
    case PageId::Wx500:
        return true;
    default:
        return false;
    }
}

namespace {

// One turn of the loop once a request came.
void renderOnce(MapRenderer& r)
{
    // The render mutex keeps the frame's layout change out of the whole pass; the wait has no
    // limit.
    r.renderMutex->wait();
    const bool mapPage = isMapRenderPage(static_cast<int>(currentPage()));
    if (mapPage) {
        // The back picture is cleared to black before each pass, as renderMapContent expects.
        r.backDc->fillArea(r.backBitmap->bounds(), host::AreaOp::Black);
        renderMapContent(*r.backDc);
    } else if (r.terrainDc) {
        drawTerrainOverlay(*r.terrainDc);
    }
    // Released before the copy, so the thread never holds both mutexes.
    r.renderMutex->release();

    if (mapPage) {
        r.blitMutex->wait();
        // The tick is stamped under the blit mutex together with the copy.
        gMapRenderTick.store(host::tick(), std::memory_order_relaxed);
        r.frontDc->copyFrom(0, 0, r.backBitmap->width(), r.backBitmap->height(), *r.backBitmap, 0, 0);
        r.blitMutex->release();
    }
    // Released on every request, map page or not, so the frame's wait ends.
    r.done->release();
}

}  // namespace

void mapRenderThread()
{
    MapRenderer& r = gMapRenderer;
    // A fault ends the thread after its record: the frame's waits then time out and the loading
    // banner appears over the last picture.
    runGuardedRegion(
        20117, 20204,
        [] {
            // run is checked again after each wake, so stop's release of request ends the loop
            // without a render.
            while (r.run.load(std::memory_order_acquire)) {
                r.request->wait();
                if (!r.run.load(std::memory_order_acquire)) break;
                renderOnce(r);
            }
        },
        [] {});
}

void startMapRenderThread(int width, int height)
{
    MapRenderer& r = gMapRenderer;
    r.backBitmap = host::Picture::makeRgb32(width, height);
    r.frontBitmap = host::Picture::makeRgb32(width, height);
    // Both pictures or neither: a half-made pair is freed and nothing else is created, so
    // requestMapRender returns false.
    if (!r.backBitmap || !r.frontBitmap) {
        r.backBitmap.reset();
        r.frontBitmap.reset();
        return;
    }
    r.backDc = std::make_unique<host::DrawContext>();
    // The pictures the contexts held before are kept for stop to select back.
    r.backDisplaced = r.backDc->selectPicture(r.backBitmap);
    r.backDc->fillArea(r.backBitmap->bounds(), host::AreaOp::Black);
    r.frontDc = std::make_unique<host::DrawContext>();
    r.frontDisplaced = r.frontDc->selectPicture(r.frontBitmap);
    if (gBackBuffer.bitmap) r.terrainDc = std::make_unique<host::DrawContext>(gBackBuffer.bitmap);
    // Both semaphores start at 0 with maximum 1, so requests made before the thread takes one
    // collapse into one.
    r.request = std::make_unique<host::Semaphore>(0, 1);
    r.done = std::make_unique<host::Semaphore>(0, 1);
    r.renderMutex = std::make_unique<host::Mutex>();
    gMapRenderTick.store(0, std::memory_order_relaxed);
    r.frontDc->fillArea(r.frontBitmap->bounds(), host::AreaOp::Black);
    r.blitMutex = std::make_unique<host::Mutex>();
    // Set before the thread starts, since the loop ends at once on false; a failed start clears it
    // again and the frame's waits then time out.
    r.run.store(true, std::memory_order_release);
    if (!r.thread.start("MapRender", mapRenderThread, host::kPriorityBelowNormal)) {
        r.run.store(false, std::memory_order_release);
    }
}

void stopMapRenderThread()
{
    MapRenderer& r = gMapRenderer;
    // Clear run, wake the thread, then wait for it; the semaphores and mutexes are freed only
    // after the loop has ended.
    r.run.store(false, std::memory_order_release);
    if (r.request) r.request->release();
    if (r.thread.started()) {
        r.thread.wait();
        r.thread.close();
    }
    r.renderMutex.reset();
    r.request.reset();
    r.done.reset();
    r.blitMutex.reset();
    // The earlier pictures go back into the contexts before the map pictures are freed.
    if (r.backDc && r.backDisplaced) r.backDc->selectPicture(r.backDisplaced);
    if (r.frontDc && r.frontDisplaced) r.frontDc->selectPicture(r.frontDisplaced);
    r.backBitmap.reset();
    r.frontBitmap.reset();
    r.backDisplaced.reset();
    r.frontDisplaced.reset();
    r.backDc.reset();
    r.frontDc.reset();
    r.terrainDc.reset();
}

bool requestMapRender(std::uint32_t timeoutMs)
{
    MapRenderer& r = gMapRenderer;
    // No semaphores means no renderer was made; the request is dropped.
    if (!r.request || !r.done) return false;
    r.request->release();
    // Only a done signalled within timeoutMs gives true.
    return r.done->wait(timeoutMs) == host::WaitResult::Signalled;
}
