#pragma once
// The map render thread: the moving map is too slow to draw inside a frame, so this thread draws
// it into a back map picture and copies each finished picture to the front map picture; the
// frame copies the front picture.
//
// Handshake: the frame releases the request semaphore (maximum 1, so at most one request is
// pending) and waits a bounded time on the done semaphore; the thread renders under the render
// mutex, copies back to front under the blit mutex, stamps gMapRenderTick and releases done. The
// frame takes the render mutex (bounded) only to change the map layout and the blit mutex only
// to copy; the thread never holds both.

#include "host/draw_context.h"
#include "host/mutex.h"
#include "host/picture.h"
#include "host/semaphore.h"
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <memory>

struct MapRenderer {
    std::unique_ptr<host::DrawContext> backDc;   // the thread draws into it
    host::PictureRef backBitmap;
    host::PictureRef backDisplaced;
    std::unique_ptr<host::DrawContext> frontDc;  // the finished picture
    host::PictureRef frontBitmap;
    host::PictureRef frontDisplaced;
    // The thread's own context on the back buffer's picture, for the terrain computation on
    // pages without a map (a context belongs to one thread).
    std::unique_ptr<host::DrawContext> terrainDc;
    std::unique_ptr<host::Semaphore> request;
    std::unique_ptr<host::Semaphore> done;
    std::unique_ptr<host::Mutex> renderMutex;
    std::unique_ptr<host::Mutex> blitMutex;
    std::atomic<bool> run{false};
    host::Thread thread;
};

extern MapRenderer gMapRenderer;
// Tick of the last finished render (0 at start: none yet).
extern std::atomic<host::Tick> gMapRenderTick;

// Makes the two map pictures (width x height, black), the semaphores and mutexes, and starts the
// thread at priority 4. When the pictures or the thread cannot be made, nothing runs (the frame's
// waits then time out).
void startMapRenderThread(int width, int height);
// Clears the run flag, wakes the thread, waits for it, then frees everything.
void stopMapRenderThread();
// The thread body.
void mapRenderThread();

// True on the pages whose picture the thread draws as a map.
bool isMapRenderPage(int page);

// Frame side: asks for a render and waits at most timeoutMs for it to finish. False when no
// render thread exists or the wait timed out.
bool requestMapRender(std::uint32_t timeoutMs);
