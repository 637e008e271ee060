#pragma once
// The frame routine: one frame per paint of the main window, cut into twelve guarded sections so
// that a fault in one part of a frame costs only that part.

#include "base/page_id.h"
#include "host/time.h"

#include <atomic>

namespace host { class DrawContext; }
namespace host { class Window; }

// Guarded sections that faulted in the current frame.
extern std::atomic<int> gFrameFaultCount;
// The page to return to after a configuration change.
extern std::atomic<PageId> gPageBeforeConfiguring;
// The periodic state-mark tick (set at start-up) and the last in-flight state-save tick (0: none).
extern std::atomic<host::Tick> gStateMarkTick;
extern std::atomic<host::Tick> gLastStateSaveTick;

// Draws one frame into the back buffer and copies it to the window (null: no copy, for tests
// and benchmarks), then invalidates the window again. Returns 0.
int paintFrame(host::Window* window);
// Frame section 3: runs the internal plan's navigation while it is the selected GPS's plan source
// and makes its destination the selected one; the link's received plans are applied first.
void navigationSource();
// Clears the STATUS list, then asks every reporting component for its lines, in a fixed order
// (alarms, serial ports, AHRS units, terrain, lightning detector, servo link, the settings and
// state files, the damaged files of the pilot's sets, the flight plans, the flight recorder), and
// notes the tick.
void refreshStatusMessages();
// The frame's first overlay: while the STATUS window is shown, rebuilds its list when 5000 ms
// have passed since the last rebuild and draws it, noting the damaged-file notices it drew whole.
void drawStatusWindowOverlay(host::DrawContext& dc, host::Tick now);
// At the end of the frame, after everything drawn over the STATUS window (the alarm box, the
// soft-key bar): the notices the window drew whole in this frame and that nothing since covered in
// any part have reached the pilot (they are told).
void tellStatusWindowNoticesLeftWhole(host::DrawContext& dc);
// gBlinkOn from the tick count.
void updateBlinkPhase();
// After a frame section's fault has been written to FAULT.LOG: counts it in gFrameFaultCount.
void onFrameSectionFault();
