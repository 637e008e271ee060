// The flight-plan page: the per-frame dispatcher over its states, the common frame (title box,
// attitude overlay, prompts), the database wait, the shown chain and its rebuild, the external
// route choice, the legs table and the key labels that follow the state.
#include "host/memory_order.h"
#include "plan/flight_plan_page.h"
#include "plan/ident_entry.h"
#include "plan/plan_math.h"
#include "plan/waypoint_editor.h"

#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "engine/engine_page.h"
#include "engine/gauge_items.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/text.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "plan/flight_plan.h"
#include "plan/plan_menu_actions.h"
#include "plan/plan_store.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "sensors/link_route.h"
#include "settings/autopilot_state.h"
#include "settings/engine_state_values.h"
#include "settings/navigation_settings.h"
#include "settings/units.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

using PlanLock = std::lock_guard<host::Mutex>;
// A receiver's waypoint counts as fresh only if receivedWithin finds its tick no more than 10 s
// before now. Otherwise sideCandidate may switch to the link route.
constexpr std::uint32_t kReceiverFreshMs = 10000;
// Marks a leg whose time could not be worked out. Its row then shows "--:--" for ETE and "---" for
// fuel.
constexpr int kNoTime = -1;
// Running total, in minutes, at or above which the ETE cell shows 99:59. A leg with no usable
// ground speed also counts as this many minutes, so every row from it onward reads 99:59.
constexpr int kTimeCap = 6000;

// The shown chain is the page's own copy (freed at the next rebuild) rather than a store chain.
bool gShownIsCopy = false;

using Selected = SelectedPenBrush;

// Selects a font into the draw context for the lifetime of the object and puts the previous font
// back when it goes out of scope. A null font selects nothing, so nothing is restored either.
class SelectedFont {
public:
    SelectedFont(host::DrawContext& dc, const host::FontRef& font) : dc_(dc), old_(font ? dc.selectFont(font) : nullptr) {}
    ~SelectedFont()
    {
        if (old_) dc_.selectFont(old_);
    }
    // Copying is deleted so the previous font is restored exactly once.
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

private:
    host::DrawContext& dc_;
    host::FontRef old_;
};

// Flags shared by every table cell. Callers add only the horizontal alignment.
constexpr unsigned kCell = host::dt::kSingleLine | host::dt::kNoPrefix | host::dt::kVCenter;

// Builds the cell rectangle from its four edges and draws the text in it with the shared cell
// flags plus the given alignment.
void cellText(host::DrawContext& dc, const std::wstring& text, int left, int top, int right, int bottom, unsigned align)
{
    host::Rect r{left, top, right, bottom};
    dc.drawTextInRect(text, r, kCell | align);
}

// ---- Sources. ----

// 1 GPS1, 2 GPS2 of this display; 3 and 4 another display's GPS1 and GPS2 received over the link.
int selectedPositionSource()
{
    // The link's nav record is selected, so the source is the other display: standsFor 2 gives 4,
    // any other value gives 3. Otherwise a gPositionSource of 4 maps to 2, and every other value
    // maps to 1.
    if (gSelectedGpsRecord.load(kRelaxed) == &gLinkGps.nav) return gLinkGps.standsFor.load(kRelaxed) == 2 ? 4 : 3;
    return gPositionSource.load(kRelaxed) == 4 ? 2 : 1;
}

bool receiverFresh(const GpsWaypoint* waypoint, host::Tick now)
{
    // Freshness is judged on the copy's valid flag and tick.
    const GpsWaypoint w = copyGpsWaypoint(waypoint);
    return w.valid && receivedWithin(now, w.tick, kReceiverFreshMs);
}

// Side 1 or 2. If this display's own receiver is fresh, its own route is used. If not, the link
// route is used when the link stands for that side and a link route has arrived. Failing both, the
// own route is returned anyway, even if stale.
Route* sideCandidate(int side, host::Tick now)
{
    Route* own = side == 1 ? &gGps1Route : &gGps2Route;
    if (receiverFresh(side == 1 ? &gGps1Waypoint : &gGps2Waypoint, now)) return own;
    if (gLinkGps.standsFor.load(kRelaxed) == side && gLinkRouteArrived.load(kRelaxed)) return &gLinkRoute;
    return own;
}

// A view choice of 1 forces the internal plan; any value other than 0 or 1 forces external. A
// choice of 0 follows the position source: sources 1 and 3 read gGps1PlanSource, sources 2 and 4
// read gGps2PlanSource. Internal is shown when that source equals 1.
bool showInternalPlan()
{
    const int choice = gPlanViewChoice.load(kRelaxed);
    if (choice == 1) return true;
    if (choice != 0) return false;
    switch (selectedPositionSource()) {
    case 1:
    case 3: return gGps1PlanSource.load(kRelaxed) == 1;
    default: return gGps2PlanSource.load(kRelaxed) == 1;
    }
}

// True when the internal plan is shown outside plan mode. This selects the direct-to layout: each
// row measured from ownship, with no running totals.
bool internalDirect() { return gPlanShowsInternal && gPlanMode != kPlanModePlan; }

// Clears the cursor and window pointers. The row count is set to 1 and the first-row index to the
// caller's value: -1 from rebuilds and releases, 0 from followExternalRoute.
void emptyWindow(int index)
{
    gLegsCursor = gLegsFirstRow = gLegsRowEnd = nullptr;
    gLegsRowCount = 1;
    gLegsFirstRowIndex = index;
}

// Counts the links back to the head, so the head gives 0. A null node also gives 0.
int nodesBefore(const PlanWaypoint* node)
{
    int n = 0;
    for (; node && node->previous; node = node->previous) ++n;
    return n;
}

// Overwrites the node's own links, so the node must not still be linked into another chain. An
// empty chain gets the node as its head.
void appendNode(PlanWaypoint* node)
{
    node->previous = gShownPlanTail;
    node->next = nullptr;
    if (gShownPlanTail)
        gShownPlanTail->next = node;
    else
        gShownPlanHead = node;
    gShownPlanTail = node;
}

// Copies the nav record, position and kind. The ident is set by the callers.
void fillFromRouteWaypoint(PlanWaypoint& node, RouteWaypoint& w)
{
    node.setNavRecord(w.navRecord());
    node.lat = w.lat;
    node.lon = w.lon;
    node.kind = static_cast<std::int32_t>(w.kind);
}

// Caller holds gPlanMutex. Brings the shown external chain in line with the external route.
void followExternalRoute()
{
    // Walks the shown chain alongside the route's positioned waypoints. Nodes are reused in place
    // and renamed where the ident differs. New nodes are appended when the chain is shorter than
    // the route, and the surplus tail is freed when it is longer. The window is rebuilt only when
    // the cursor's node, or the chain's length, changed.
    Route* route = getExternalRoute();
    if (!route) return;
    // Stays -1 unless the route reports an active index, in which case no node becomes the shown
    // active node.
    int active = -1;
    route->getActiveIndex(active);
    bool changed = false;
    // The ident the cursor's node had before it was renamed or freed. It is used to find the
    // cursor again in the updated chain.
    char cursorIdent[sizeof gDirectToWaypoint.ident] = {};
    bool rememberCursor = false;
    PlanWaypoint* node = gShownPlanHead;
    PlanWaypoint* last = nullptr;
    RouteWaypoint w;
    // Reset on every pass and set again only when a route index matches the active one.
    gShownActiveNode = nullptr;
    // i starts at -1, before the first positioned waypoint, and is compared with the active index
    // after each step.
    for (int i = -1; route->nextPositioned(i, w);) {
        char ident[sizeof gDirectToWaypoint.ident];
        // The route name is truncated to the ident field's size and always terminated.
        std::snprintf(ident, sizeof ident, "%s", w.name.c_str());
        if (node) {
            if (std::strcmp(node->ident, ident) != 0) {
                // Only the cursor's first ident is kept. A later rename cannot overwrite it.
                if (node == gLegsCursor && !rememberCursor) {
                    std::snprintf(cursorIdent, sizeof cursorIdent, "%s", node->ident);
                    rememberCursor = true;
                }
                // The old description belonged to the waypoint that used to sit here, so it is
                // cleared.
                node->setIdent(ident);
                node->setDescription("");
                node->valid = 1;
                // Renaming a node other than the cursor leaves the window alone.
                if (node == gLegsCursor) changed = true;
            }
        } else {
            node = new (std::nothrow) PlanWaypoint;
            // On allocation failure this waypoint is left out. node stays null, so the next
            // waypoint tries again.
            if (!node) continue;
            node->setIdent(ident);
            node->valid = 1;
            appendNode(node);
            changed = true;
        }
        // Position and record are refreshed on every pass, even when the ident already matches.
        fillFromRouteWaypoint(*node, w);
        if (i == active) gShownActiveNode = node;
        last = node;
        node = node->next;
    }
    // A node left over here means the route now has fewer waypoints than the chain.
    if (node) {
        // Nodes after the last waypoint go.
        for (PlanWaypoint* n = node; n; n = n->next) {
            if (n == gLegsCursor && !rememberCursor) {
                std::snprintf(cursorIdent, sizeof cursorIdent, "%s", n->ident);
                rememberCursor = true;
            }
        }
        // The chain is cut after the last kept node. With no kept node, the chain is empty.
        if (last)
            last->next = nullptr;
        else
            gShownPlanHead = nullptr;
        gShownPlanTail = last;
        freePlanChain(node);
        changed = true;
    }
    // An empty route empties the window. gLegsCursor is cleared there, which matters because it
    // may point at a node just freed.
    if (!gShownPlanHead) {
        gShownPlanTail = nullptr;
        emptyWindow(0);
        return;
    }
    // When nothing changed, the window and cursor stay where the pilot left them.
    if (!changed) return;
    PlanWaypoint* cursor = nullptr;
    // The first node carrying the remembered ident becomes the cursor.
    if (rememberCursor)
        for (PlanWaypoint* n = gShownPlanHead; n && !cursor; n = n->next)
            if (std::strcmp(n->ident, cursorIdent) == 0) cursor = n;
    // When the old cursor is gone, the cursor falls back to the active node, then to the head.
    if (!cursor) cursor = gShownActiveNode ? gShownActiveNode : gShownPlanHead;
    gLegsCursor = cursor;
    // The window opens one row above the cursor so the leg into it shows. If that row is the
    // active node, it opens one more row up. Example: cursor on the third node and active on the
    // second gives a first row on the first node and a count of 3.
    gLegsFirstRow = cursor->previous ? cursor->previous : cursor;
    gLegsRowCount = cursor->previous ? 2 : 1;
    if (gLegsFirstRow == gShownActiveNode && gLegsFirstRow->previous) {
        gLegsFirstRow = gLegsFirstRow->previous;
        ++gLegsRowCount;
    }
    PlanWaypoint* end = cursor->next;
    // gLegsRowEnd ends up as the first node past the window, or null at the chain's end.
    while (end && gLegsRowCount < kLegsRows) {
        end = end->next;
        ++gLegsRowCount;
    }
    // Caps the count at kLegsRows, since the steps above can reach 3 before the loop runs.
    if (gLegsRowCount > kLegsRows) gLegsRowCount = kLegsRows;
    gLegsRowEnd = end;
    // Position of the window's first row, counted from the head.
    gLegsFirstRowIndex = nodesBefore(gLegsFirstRow);
}

// ---- Common frame. ----

int lineHeight(host::DrawContext& dc) { return dc.textExtent(L"W").cy; }

// Draws the attitude overlay: a horizon line shifted by pitch and tilted by roll, a fixed aircraft
// symbol at the centre, airspeed at the left edge and altitude at the right.
void drawPlanOverlay(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    const int height = bottom - top;
    const bool ahrs = gAhrsCurrent.load(kRelaxed) != 0;
    const AhrsData data = gAhrsData.snapshot();
    Selected grey(dc, gGdi.pens[21], gGdi.brushes[2]);
    // The horizon is drawn only when AHRS data is current and attitude is valid. The centre symbol
    // is drawn in every case.
    if (ahrs && data.attitudeValid) {
        const double pitchDeg = gPitch.load(kRelaxed) * 180.0 / kPi;
        // Scale is height/50 pixels per degree. Example: a 250-pixel area at 10 degrees nose-up
        // gives 50 pixels.
        const double offset = height / 50.0 * pitchDeg;
        const double c = gCosRoll.load(kRelaxed);
        const double s = gSinRoll.load(kRelaxed);
        const double half = (right - left) / 2.0;
        // Pitch moves the line down for nose-up; a right bank raises its right end.
        const double mx = cx - offset * s;
        const double my = cy + offset * c;
        dc.setPosition({static_cast<int>(std::lround(mx - half * c)), static_cast<int>(std::lround(my + half * s))});
        dc.drawLineTo({static_cast<int>(std::lround(mx + half * c)), static_cast<int>(std::lround(my - half * s))});
    }
    // An 11-pixel circle with a bar through its middle, fixed at the centre.
    dc.drawEllipse({cx - 5, cy - 5, cx + 6, cy + 6});
    dc.setPosition({cx - 5, cy});
    dc.drawLineTo({cx + 6, cy});

    // Needs both current AHRS data and valid airspeed. The value is converted to user units and
    // drawn with no decimals in a field 3 wide.
    const std::wstring speed = ahrs && data.airspeedValid
                                   ? host::format(L"%3.0f", static_cast<double>(convertSpeedToUser(gIndicatedAirspeed.load(kRelaxed))))
                                   : std::wstring(L"---");
    // Rounded to the nearest 10. Example: 1234 gives 123.4, then 123, then 1230. Only altitude
    // validity is checked here, not AHRS currency.
    const std::wstring altitude =
        data.altitudeValid ? host::format(L"%d", static_cast<int>(std::lround(gBaroAltitude.load(kRelaxed) / 10.0) * 10))
                           : std::wstring(L"---");
    // The opaque black background keeps the text readable where the horizon line crosses it. All
    // three settings are put back afterwards.
    const host::Colour oldText = dc.setTextColour(host::rgb(127, 127, 127));
    const host::Colour oldBack = dc.setBackgroundColour(host::rgb(0, 0, 0));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Opaque);
    const host::Size ss = dc.textExtent(speed);
    const host::Size as = dc.textExtent(altitude);
    dc.drawTextAt(left, cy - ss.cy / 2, speed);
    dc.drawTextAt(right - as.cx, cy - as.cy / 2, altitude);
    dc.setBackgroundMode(oldMode);
    dc.setBackgroundColour(oldBack);
    dc.setTextColour(oldText);
}

}  // namespace

// Draws a one-line box in fonts[6] across the width, with its colours chosen by external. Returns
// the y two pixels below the box, where the caller's content starts.
int drawPlanTitle(host::DrawContext& dc, int left, int top, int right, const std::wstring& title, bool external)
{
    SelectedFont font(dc, gGdi.fonts[6]);
    const int h = lineHeight(dc);
    // right + 1 makes the box cover the right-hand column as well.
    host::Rect box{left, top, right + 1, top + h};
    {
        Selected s(dc, external ? gGdi.pens[14] : gGdi.pens[18], external ? gGdi.brushes[8] : gGdi.brushes[1]);
        dc.drawRectangle(box);
    }
    // Black text for the external title, white for the internal one.
    const host::Colour old = dc.setTextColour(external ? host::rgb(0, 0, 0) : host::rgb(255, 255, 255));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextInRect(title, box, host::dt::kCenter | kCell);
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(old);
    return top + h + 2;
}

// Draws the text in whatever font is selected at the call, centred horizontally, with a box bottom
// 20 pixels above the bottom edge and 2 pixels of padding. Example: left 0, right 200 and a
// 100-pixel text give a box from x 48 to x 152.
void drawPlanPrompt(host::DrawContext& dc, int left, int right, int bottom, const std::wstring& text)
{
    const host::Size size = dc.textExtent(text);
    const int boxLeft = left + (right - left - size.cx) / 2 - 2;
    const int boxTop = bottom - 24 - size.cy;
    host::Rect box{boxLeft, boxTop, boxLeft + size.cx + 4, boxTop + size.cy + 4};
    {
        Selected s(dc, gGdi.pens[1], gGdi.brushes[3]);
        dc.drawRectangle(box);
    }
    const host::Colour old = dc.setTextColour(host::rgb(255, 255, 255));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextAt(boxLeft + 2, boxTop + 2, text);
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(old);
}

// ---- Shown chain. ----

Route* getExternalRoute()
{
    // Never returns null. With virtual GPS2, the first choice is side 1's candidate. Otherwise
    // source 1 picks the GPS1 route, source 2 the GPS2 route, and sources 3 and 4 the link route.
    // An empty choice falls through to side 1, then side 2 (not with virtual GPS2), and finally
    // gReceivedRoute, which is returned even if it is empty.
    const host::Tick now = host::tick();
    const bool virtualGps2 = gVirtualGps2.load(kRelaxed) != 0;
    Route* candidate = nullptr;
    if (virtualGps2) {
        candidate = sideCandidate(1, now);
    } else {
        switch (selectedPositionSource()) {
        case 1: candidate = &gGps1Route; break;
        case 2: candidate = &gGps2Route; break;
        default: candidate = &gLinkRoute; break;
        }
    }
    if (candidate->positionedCount() > 0) return candidate;
    Route* gps1 = sideCandidate(1, now);
    if (gps1->positionedCount() > 0) return gps1;
    if (!virtualGps2) {
        Route* gps2 = sideCandidate(2, now);
        if (gps2->positionedCount() > 0) return gps2;
    }
    return &gReceivedRoute;
}

// Caller holds gPlanMutex. The numbered steps free the old copy, choose the internal or external
// view, build the shown chain for plan mode, direct-to or an external route, lay out the window,
// then publish the active node and refresh the keys.
void rebuildActiveLegs()
{
    // 1.
    if (gShownIsCopy) freePlanChain(gShownPlanHead);
    // Only the page's own copy is freed. A store chain shown in plan mode is never freed here.
    gShownIsCopy = false;
    gShownPlanHead = gShownPlanTail = gShownActiveNode = nullptr;
    // 2.
    gPlanShowsInternal = showInternalPlan() ? 1 : 0;
    PlanWaypoint* active = nullptr;
    if (gPlanShowsInternal && gPlanMode == kPlanModePlan) {
        // 3.
        gShownPlanHead = gActivePlanHead;
        gShownPlanTail = gActivePlanTail;
        active = gActivePlanWaypoint;
    } else if (gPlanShowsInternal) {
        // 4. The history oldest first, then the target.
        gShownIsCopy = true;
        // Walks back through the previous links to the oldest history entry, then copies forward.
        // The store's nodes are never relinked.
        PlanWaypoint* oldest = gDirectToHistory;
        while (oldest && oldest->previous) oldest = oldest->previous;
        for (PlanWaypoint* h = oldest; h; h = h->next) {
            PlanWaypoint* copy = copyPlanWaypoint(*h);
            // A copy that fails to allocate is left out of the chain.
            if (copy) appendNode(copy);
        }
        // Only a target that exists joins: a cleared one would be a blank active row with a
        // range and bearing to 0 N 0 E and the direct-to marker on it.
        if (gDirectToWaypoint.valid) {
            PlanWaypoint* copy = copyPlanWaypoint(gDirectToWaypoint);
            if (copy) {
                appendNode(copy);
                active = copy;
            }
        }
    } else {
        // 5.
        gShownIsCopy = true;
        // The external view copies the route's positioned waypoints. followExternalRoute keeps
        // that copy in line on every frame afterwards.
        Route* route = getExternalRoute();
        int activeIndex = -1;
        route->getActiveIndex(activeIndex);
        RouteWaypoint w;
        for (int i = -1; route->nextPositioned(i, w);) {
            auto* node = new (std::nothrow) PlanWaypoint;
            if (!node) continue;
            node->setIdent(w.name.c_str());
            node->valid = 1;
            fillFromRouteWaypoint(*node, w);
            appendNode(node);
            if (i == activeIndex) active = node;
        }
    }
    // 6.
    if (!gShownPlanHead) {
        emptyWindow(-1);
    } else {
        // The window opens at the active node, or at the head when there is none. Outside the
        // direct-to layout it opens one row earlier, so the leg into the active node shows.
        PlanWaypoint* from = active ? active : gShownPlanHead;
        gLegsFirstRow = from;
        gLegsRowCount = 1;
        if (from->previous && !internalDirect()) {
            gLegsFirstRow = from->previous;
            gLegsRowCount = 2;
        }
        PlanWaypoint* end = from->next;
        // Grows until kLegsRows rows are covered or the chain ends.
        while (end && gLegsRowCount < kLegsRows) {
            end = end->next;
            ++gLegsRowCount;
        }
        gLegsRowEnd = end;
        gLegsFirstRowIndex = nodesBefore(gLegsFirstRow);
        gLegsCursor = active;
        // In internal plan mode the cursor sits on the node after the active one, or on the first
        // row when there is no active node. Everywhere else it sits on the active node.
        if (gPlanShowsInternal && gPlanMode == kPlanModePlan) gLegsCursor = active ? active->next : gLegsFirstRow;
        fitLegsWindow();
    }
    // 7.
    gShownActiveNode = active;
    // The key labels depend on the shown chain and the cursor, so they are refreshed after every
    // rebuild.
    refreshFlightPlanKeys();
}

// Frees only the page's own copy, then empties the chain and the window.
void releaseShownChain()
{
    if (gShownIsCopy) freePlanChain(gShownPlanHead);
    gShownIsCopy = false;
    gShownPlanHead = gShownPlanTail = gShownActiveNode = nullptr;
    emptyWindow(-1);
}

// Takes gPlanMutex for callers that do not already hold it.
void rebuildActiveLegsLocked()
{
    PlanLock lock(gPlanMutex);
    rebuildActiveLegs();
}

// ---- Key labels. ----

namespace {

// The kinds the knob records have when shown (read once from the tables as written).
std::uint32_t gKnobKinds[kFlightPlanKnobCount];
// The knob kinds are read once, on the first refresh and before any knob is blanked. Hiding a knob
// can then always be undone with its original kind.
bool gKnobKindsKept = false;

void showKnob(int index, bool shown)
{
    // A hidden knob becomes blank. A shown knob gets back the kind it had in the table.
    gFlightPlanKnobs[index].kind = shown ? gKnobKinds[index] : static_cast<std::uint32_t>(kMenuBlank);
}

void setKey(int index, const wchar_t* label, MenuHandler handler, bool shown)
{
    // The label and handler are written even when the key is hidden.
    gFlightPlanMenu[index].label = label;
    gFlightPlanMenu[index].handler = handler;
    gFlightPlanMenu[index].kind = shown ? static_cast<std::uint32_t>(kMenuButton) : static_cast<std::uint32_t>(kMenuBlank);
}

}  // namespace

// Takes gPlanMutex and then the menu engine mutex, in that order. The save list states only change
// the action key. Ident entry and editor states hand off to their own refreshes. Any other state
// except the legs table is left unchanged.
void refreshFlightPlanKeys()
{
    PlanLock planLock(gPlanMutex);
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    if (!gKnobKindsKept) {
        for (int i = 0; i < kFlightPlanKnobCount; ++i) gKnobKinds[i] = gFlightPlanKnobs[i].kind;
        gKnobKindsKept = true;
    }
    const int state = gFlightPlanPageState.load(kRelaxed);
    if (state == kPlanPageSaveList || state == kPlanPageSaveNameChoice) {
        if (state == kPlanPageSaveList) {
            gPlanSaveListMenu[kPlanSaveListActionIndex].label = L"Save";
            gPlanSaveListMenu[kPlanSaveListActionIndex].handler = &savePlanToList;
        } else {
            gPlanSaveListMenu[kPlanSaveListActionIndex].label = L"Edit Name";
            gPlanSaveListMenu[kPlanSaveListActionIndex].handler = &editSaveListName;
        }
        return;
    }
    if (state == kPlanPagePlanIdentEntry || state == kPlanPageDirectIdentEntry || state == kPlanPageUserIdentEntry) {
        refreshIdentEntryKeys(state);
        return;
    }
    if (state == kPlanPagePlanWaypointCreate || state == kPlanPageDirectWaypointCreate ||
        state == kPlanPageUserWaypointCreate || state == kPlanPagePresentPositionWaypoint ||
        state == kPlanPageUserWaypointEdit) {
        refreshEditorKeys();
        return;
    }
    if (state != kPlanPageLegs) return;

    // Each label names what pressing will do: the opposite of the current state.
    gFlightPlanKnobs[kPlanKnobPfd].label = gPlanPfdShown.load(kRelaxed) ? L"PFD Off" : L"PFD On";
    gFlightPlanKnobs[kPlanKnobView].label = gPlanShowsInternal ? L"External" : L"Internal";
    static constexpr int kPlanKnobs[] = {kPlanKnobDelete, kPlanKnobSelectPlan, kPlanKnobReverse,
                                         kPlanKnobSave,   kPlanKnobUserWaypoints, kPlanKnobClear};
    // The external view offers only COPY and the copy knob.
    if (!gPlanShowsInternal) {
        setKey(0, L"Insert Before", &insertBeforeKey, false);
        setKey(1, L"COPY", &showCopyPlanPrompt, true);
        setKey(2, L"Direct Mode", &directModeKey, false);
        setKey(3, L"Set Leg", &setLegKey, false);
        for (int k : kPlanKnobs) showKnob(k, false);
        showKnob(kPlanKnobCopy, true);
        return;
    }
    showKnob(kPlanKnobCopy, false);
    if (gPlanMode == kPlanModePlan) {
        // With no cursor, the cursor box sits past the last row, so the key adds at the end
        // instead of inserting.
        setKey(0, gLegsCursor ? L"Insert Before" : L"Add", &insertBeforeKey, true);
        // Clear FP is shown only when the active waypoint is the plan's last and the cursor is on
        // the plan's first node.
        setKey(1, L"Clear FP", &showClearPlanPrompt,
               gActivePlanWaypoint == gActivePlanTail && gLegsCursor == gActivePlanHead);
        setKey(2, L"Direct Mode", &directModeKey, true);
        // Set Leg is shown only when the shown chain is the store's active plan and a cursor
        // exists.
        setKey(3, L"Set Leg", &setLegKey, gShownPlanHead && gShownPlanHead == gActivePlanHead && gLegsCursor);
        for (int k : kPlanKnobs) showKnob(k, true);
    } else {
        // In direct modes Near needs a valid position, and Clear is shown only in direct mode with
        // the cursor on the shown active node. The delete knob is hidden while the cursor is on
        // the active node.
        setKey(0, L"Near", &showInsertFromNearestMenu, gPositionValid.load(kRelaxed) != 0);
        setKey(1, L"Clear", &clearDirectToKey,
               gPlanMode == kPlanModeDirect && gLegsCursor && gLegsCursor == gShownActiveNode);
        setKey(2, L"Seq Mode", &directModeKey, true);
        setKey(3, L"Direct", &gotoLegKey, true);
        for (int k : kPlanKnobs) showKnob(k, false);
        showKnob(kPlanKnobDelete, gLegsCursor != gShownActiveNode);
        showKnob(kPlanKnobUserWaypoints, true);
    }
}

// ---- Legs table. ----

namespace {

// Left x of each column, with end as the right edge of the fuel column.
struct Columns {
    int marker, id, rng, slash, brg, ete, fuel, end;
};

// Column widths come from sample strings in the current font. The whole block, with 5 pixels after
// the marker and 10 between groups, is centred. RNG, slash and BRG sit flush together. Example: a
// 300-pixel block in a 400-pixel width starts 50 pixels in.
Columns layoutColumns(host::DrawContext& dc, int left, int right, int markerWidth)
{
    const int wId = dc.textExtent(L"WWWWW").cx;
    const int wRng = dc.textExtent(L"888.8").cx;
    const int wSlash = dc.textExtent(L"/").cx;
    const int wBrg = dc.textExtent(L"888\u00b0").cx;
    const int wEte = dc.textExtent(L"88:88").cx;
    const int wFuel = dc.textExtent(L"888.8").cx;
    const int total = markerWidth + 5 + wId + 10 + wRng + wSlash + wBrg + 10 + wEte + 10 + wFuel;
    Columns c{};
    c.marker = left + (right - left - total) / 2;
    c.id = c.marker + markerWidth + 5;
    c.rng = c.id + wId + 10;
    c.slash = c.rng + wRng;
    c.brg = c.slash + wSlash;
    c.ete = c.brg + wBrg + 10;
    c.fuel = c.ete + wEte + 10;
    c.end = c.fuel + wFuel;
    return c;
}

// Ground speed along the true course (radians, compass) in knots; negative: none.
double legGroundSpeed(double trueCourse, bool airspeedValid)
{
    // Without current AHRS data and valid airspeed, the GPS ground speed is used whatever the
    // course. Otherwise the wind triangle applies, with x as the crosswind share of true airspeed.
    // Example: 100 kn airspeed and 20 kn wind with omega equal to the course gives 100 - 20 = 80.
    if (!(gAhrsCurrent.load(kRelaxed) && airspeedValid)) return gGroundSpeed.load(kRelaxed);
    const double a = gTrueAirspeed.load(kRelaxed);
    const double w = gWindSpeed.load(kRelaxed);
    const double omega = gWindDirection.load(kRelaxed);
    // Also catches zero, negative and NaN airspeed.
    if (!(a > 0.0)) return -1.0;
    const double x = w / a * std::sin(omega - trueCourse);
    // When the crosswind exceeds the airspeed, or x is NaN, the course cannot be held, and -1
    // reports no speed.
    if (!(std::fabs(x) <= 1.0)) return -1.0;
    return a * std::sqrt(1.0 - x * x) - w * std::cos(omega - trueCourse);
}

// Draws a shaft q pixels thick and a head 3q tall ending at the tip, with q at least 1. The small
// block from the row's top down to its middle meets the line drawn down from the previous row,
// forming a bent arrow.
void drawMarkerArrow(host::DrawContext& dc, int x, int top, int h, int width)
{
    const int mid = top + h / 2;
    const int tip = x + width - 1;
    const int q = h / 4 > 1 ? h / 4 : 1;
    const host::Point pts[7] = {{x + 5, mid - q / 2}, {tip - q * 2, mid - q / 2}, {tip - q * 2, mid - q - q / 2},
                                {tip, mid},          {tip - q * 2, mid + q + q / 2}, {tip - q * 2, mid + q / 2},
                                {x + 5, mid + q / 2}};
    Selected s(dc, gGdi.pens[1], gGdi.brushes[4]);
    dc.drawPolygon(pts);
    dc.drawRectangle({x, top, x + 5, mid + 1});
}

// Draws the legs table while holding gPlanMutex, so the chain cannot change during the frame. The
// prompts are drawn after the lock is released.
void drawLegsTable(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    bool clearPrompt = false;
    bool copyPrompt = false;
    {
        PlanLock lock(gPlanMutex);
        // Following the navigation source: rebuild when the source changed what is shown (only
        // then, so that a disagreement between the source and the settings cannot rebuild, and
        // reset the cursor, on every frame).
        if (gPlanViewChoice.load(kRelaxed) == 0 && gPlanShowsInternal != (gInternalPlanIsSource.load(kRelaxed) ? 1 : 0) &&
            (showInternalPlan() ? 1 : 0) != gPlanShowsInternal)
            rebuildActiveLegs();
        // The store replaced the active plan without a rebuild: show the new one.
        if (gPlanShowsInternal && gPlanMode == kPlanModePlan && gShownPlanHead != gActivePlanHead) rebuildActiveLegs();
        // The external copy is re-synced to its route on every frame.
        const bool external = !gPlanShowsInternal;
        if (external) followExternalRoute();
        const bool direct = internalDirect();

        // 1. Title.
        std::wstring title = external ? L"EXTERNAL "
                             : (gInternalPlanIsSource.load(kRelaxed) && gPlanMode != kPlanModeInactive) ? L"ACTIVE "
                                                                                                        : L"INTERNAL ";
        if (!direct) {
            if (gShownPlanHead)
                title += host::format(L"FLIGHT PLAN   %hs - %hs", gShownPlanHead->ident, gShownPlanTail->ident);
            else
                title += L"FLIGHT PLAN";
        } else if (gPlanMode == kPlanModeDirect && gDirectToWaypoint.valid) {
            title += host::format(L"DIRECT-TO   %hs", gDirectToWaypoint.ident);
        } else {
            title += L"DIRECT-TO";
        }
        const int contentTop = drawPlanTitle(dc, left, top, right, title, external);

        // 2. Columns and header.
        SelectedFont font(dc, gGdi.fonts[0]);
        const int h = lineHeight(dc);
        // The direct-to layout sizes the marker column to the direct-to arrow's width. Other
        // layouts use 20 pixels.
        const int markerWidth = direct ? gDirectToArrow[0].width : 20;
        const Columns c = layoutColumns(dc, left, right, markerWidth);
        const host::Colour oldText = dc.setTextColour(host::rgb(255, 255, 255));
        const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
        int y = contentTop;
        cellText(dc, L"ID", c.id, y, c.rng - 10, y + h, host::dt::kLeft);
        cellText(dc, L"RNG", c.rng, y, c.slash, y + h, host::dt::kRight);
        cellText(dc, L"/", c.slash, y, c.brg, y + h, host::dt::kCenter);
        cellText(dc, L"BRG", c.brg, y, c.ete - 10, y + h, host::dt::kLeft);
        cellText(dc, L"ETE", c.ete, y, c.fuel - 10, y + h, host::dt::kRight);
        cellText(dc, L"FUEL", c.fuel, y, c.end, y + h, host::dt::kRight);
        y += h + 1;

        // 3. Running totals.
        const bool positionValid = gPositionValid.load(kRelaxed) != 0;
        const bool engineValid = gEngineDataValid.load(kRelaxed) != 0;
        const AhrsData ahrs = gAhrsData.snapshot();
        // The fuel total item's remaining fuel (the item keeps it in gFuelRemaining).
        float fuelNow = gFuelRemaining.load(kRelaxed);
        float fuelFlow = 0.0f;
        if (EnginePage* page = gEnginePage) {
            if (page->fuelTotal) fuelNow = page->fuelTotal->remaining();
            fuelFlow = page->fuelFlow.load(kRelaxed);
        }
        const bool planMode = gPlanMode == kPlanModePlan;
        const bool activePlanChain = gPlanShowsInternal && planMode && gShownPlanHead == gActivePlanHead;
        // Internal plan mode uses the store's active waypoint. Every other view uses the active
        // node found while building the shown chain.
        PlanWaypoint* activeNode = gPlanShowsInternal && planMode ? gActivePlanWaypoint : gShownActiveNode;
        // Legs before the active node get no values. With no active node, every leg counts as
        // reached.
        bool reached = activeNode == nullptr;
        long long total = 0;
        double fuel = fuelNow;
        int row = 0;
        bool drawing = false;
        int cursorRowY = -1;
        int index = 0;
        int lastRowY = y;
        // The walk starts at the head, above the window, so the running time and fuel include the
        // legs before the first visible row.
        for (PlanWaypoint* node = gShownPlanHead; node; node = node->next, ++index) {
            if (node == gLegsFirstRow) drawing = true;
            if (node == activeNode) reached = true;
            // 4. The leg.
            bool values = false;
            double d = 0.0;
            double course = 0.0;
            // Measured from ownship: the active node (in the store's chain, in the external view,
            // or in any non-plan mode), or every node in the direct-to layout. A valid position is
            // always required.
            const bool fromOwn = (((activePlanChain || external || !planMode) && node == activeNode) || direct) && positionValid;
            if (fromOwn) {
                d = computeGreatCircleFromOwnship(node->lat, node->lon, &course);
                values = true;
            } else if (node->previous && (external || planMode) && reached && !(direct)) {
                d = computeGreatCircle(node->previous->lat, node->previous->lon, node->lat, node->lon, &course);
                values = true;
            }
            // 5. Time and fuel.
            int minutes = kNoTime;
            if (values && positionValid) {
                // Converts the course angle to a compass angle from north; the +4 pi keeps fmod's
                // argument positive. Example: course 0 gives pi/2 (090), and course pi/2 gives 0
                // (000).
                const double trueCourse = std::fmod(5.0 * kPi / 2.0 - course + 4.0 * kPi, 2.0 * kPi);
                const double g = legGroundSpeed(trueCourse, ahrs.airspeedValid);
                const double m = g > 0.0 ? d / g * 60.0 : -1.0;
                // Minutes are truncated. At or above a million they stay at a million. With no
                // ground speed, m is -1 and the leg counts as kTimeCap. Example: 30 nm at 120 kn
                // gives 15.
                minutes = m >= 0.0 && m < 1.0e6 ? static_cast<int>(m) : (m >= 1.0e6 ? 1000000 : kTimeCap);
                // The direct-to layout gives each row its own time and the full fuel, rather than
                // running totals.
                if (direct) {
                    total = minutes;
                    fuel = fuelNow;
                } else {
                    total += minutes;
                }
                if (engineValid) {
                    // Burns fuelFlow per hour for the leg's minutes, never going below 0. Example:
                    // 30 minutes at 8 per hour removes 4.
                    fuel -= minutes * static_cast<double>(fuelFlow) / 60.0;
                    if (fuel < 0.0) fuel = 0.0;
                }
            }
            // Totals are worked out for every node, but only rows inside the window are drawn, and
            // at most kLegsRows of them.
            if (!drawing || row >= kLegsRows) continue;
            // 6. Row contents.
            const int rowTop = y;
            if (node == gLegsCursor) cursorRowY = rowTop;
            // In the direct-to layout while plan mode is inactive, the active row shows INACTIVE
            // in place of its values.
            const bool inactiveRow = direct && gPlanMode == kPlanModeInactive && node == activeNode;
            if (inactiveRow) {
                cellText(dc, L"INACTIVE", c.id, rowTop, c.end, rowTop + h, host::dt::kLeft);
            } else {
                cellText(dc, host::format(L"%hs", node->ident), c.id, rowTop, c.rng - 10, rowTop + h, host::dt::kLeft);
                cellText(dc, L"/", c.slash, rowTop, c.brg, rowTop + h, host::dt::kCenter);
                if (values) {
                    cellText(dc, host::format(L"%.1f", static_cast<double>(convertDistanceToUser(static_cast<float>(d)))), c.rng,
                             rowTop, c.slash, rowTop + h, host::dt::kRight);
                    // The same conversion as the true course above, in degrees. roundMagHeadingDeg
                    // gives the number shown.
                    const double bearingDeg = std::fmod(5.0 * kPi / 2.0 - course + 4.0 * kPi, 2.0 * kPi) * 180.0 / kPi;
                    cellText(dc, host::format(L"%03d\u00b0", roundMagHeadingDeg(static_cast<float>(bearingDeg))), c.brg, rowTop,
                             c.ete - 10, rowTop + h, host::dt::kLeft);
                    std::wstring ete = L"--:--";
                    std::wstring fuelText = L"---";
                    if (minutes != kNoTime) {
                        // Hours and minutes of the running total. Example: 135 shows 2:15; 6000 or
                        // more shows 99:59.
                        ete = total >= kTimeCap ? host::format(L"%d:%02d", 99, 59)
                                                : host::format(L"%d:%02d", static_cast<int>(total / 60), static_cast<int>(total % 60));
                        if (engineValid) fuelText = host::format(L"%.1f", fuel);
                    }
                    cellText(dc, ete, c.ete, rowTop, c.fuel - 10, rowTop + h, host::dt::kRight);
                    cellText(dc, fuelText, c.fuel, rowTop, c.end, rowTop + h, host::dt::kRight);
                }
            }
            // 7. Markers.
            if (node == activeNode && !inactiveRow) {
                if (direct) {
                    const DirectToArrow& a = gDirectToArrow[0];
                    dc.drawTextAt(c.marker, rowTop, L"D");
                    host::Point pts[7];
                    for (int i = 0; i < 7; ++i) pts[i] = {a.points[i].x + c.marker, a.points[i].y + rowTop};
                    Selected s(dc, gGdi.pens[1], gGdi.brushes[4]);
                    dc.drawPolygon(pts);
                } else {
                    drawMarkerArrow(dc, c.marker, rowTop, h, c.id - 5 - c.marker);
                }
            }
            // On the row before the active one, a line runs across to the ID column and down into
            // the next row, where it meets the arrow's stub.
            if (!direct && activeNode && node->next == activeNode) {
                Selected s(dc, gGdi.pens[1], gGdi.brushes[2]);
                const int mid = rowTop + h / 2;
                dc.setPosition({c.marker + 2, mid});
                dc.drawLineTo({c.id - 2, mid});
                dc.setPosition({c.marker + 2, mid});
                dc.drawLineTo({c.marker + 2, rowTop + h + 1});
            }
            y += h + 1;
            lastRowY = y;
            ++row;
        }
        // 8. Cursor.
        {
            Selected s(dc, gGdi.pens[1], gGdi.brushes[2]);
            // The cursor box frames the ID cell of the cursor row. With no cursor and room left,
            // it frames the row after the last drawn one, which is where Add places a waypoint.
            if (cursorRowY >= 0)
                dc.drawRectangle({c.id - 2, cursorRowY, c.rng - 8, cursorRowY + h});
            else if (!gLegsCursor && row < kLegsRows)
                dc.drawRectangle({c.id - 2, lastRowY, c.rng - 8, lastRowY + h});
        }
        dc.setBackgroundMode(oldMode);
        dc.setTextColour(oldText);
        // The prompt states are read under the lock and drawn once it is released.
        clearPrompt = isClearPlanPrompt();
        copyPrompt = isCopyPlanPrompt();
    }
    // 9. Prompts.
    if (clearPrompt) drawPlanPrompt(dc, left, right, bottom, L"CLEAR FLIGHT PLAN?");
    if (copyPrompt) drawPlanPrompt(dc, left, right, bottom, L"Overwrite Internal Flight Plan?");
}

// Until the flight plans have loaded, it draws the message, sleeps 250 ms on the drawing thread
// and returns, so each frame waits again. After loading, it opens direct ident entry or the
// flight-plan page, depending on the state.
void drawDatabaseWait(host::DrawContext& dc, int left, int top, int right, int state)
{
    const int y = drawPlanTitle(dc, left, top, right, L"NAVIGATION DATABASE LOADING", false);
    {
        SelectedFont font(dc, gGdi.fonts[0]);
        const host::Colour old = dc.setTextColour(host::rgb(255, 255, 255));
        const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
        dc.drawTextAt(left + 4, y, L"Waiting for navigation database to finish loading...");
        dc.setBackgroundMode(oldMode);
        dc.setTextColour(old);
    }
    if (!flightPlansLoaded()) {
        host::sleep(250);
        return;
    }
    if (state == kPlanPageWaitDatabaseDirect) {
        openIdentEntry(kPlanPageDirectIdentEntry, nullptr);
    } else {
        openFlightPlanPage(gFlightPlanReturnPage.load(kRelaxed));
    }
}

}  // namespace

// The overlay is drawn first, so the page content lies on top of it. Each state has its own
// drawer, and an unknown state draws only the overlay.
void drawFlightPlanPages(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    if (gPlanPfdShown.load(kRelaxed)) {
        // fonts[0] is selected only for the overlay's text and is put back afterwards.
        SelectedFont font(dc, gGdi.fonts[0]);
        drawPlanOverlay(dc, left, top, right, bottom);
    }
    const int state = gFlightPlanPageState.load(kRelaxed);
    switch (state) {
    case kPlanPageWaitDatabasePlan:
    case kPlanPageWaitDatabaseDirect: drawDatabaseWait(dc, left, top, right, state); break;
    case kPlanPageLegs: drawLegsTable(dc, left, top, right, bottom); break;
    case kPlanPageLoadList:
    case kPlanPageSaveList:
    case kPlanPageSaveNameChoice: drawPlanLists(dc, left, top, right, bottom); break;
    case kPlanPagePlanIdentEntry:
    case kPlanPageDirectIdentEntry:
    case kPlanPageUserIdentEntry: drawIdentEntry(dc, left, top, right, bottom); break;
    case kPlanPagePlanIdentList:
    case kPlanPageDirectIdentList: drawIdentMatchList(dc, left, top, right, bottom); break;
    case kPlanPagePlanWaypointCreate:
    case kPlanPageDirectWaypointCreate:
    case kPlanPageUserWaypointCreate:
    case kPlanPagePresentPositionWaypoint:
    case kPlanPageUserWaypointEdit: drawWaypointEditor(dc, left, top, right, bottom); break;
    case kPlanPageUserWaypointList: drawUserWaypointList(dc, left, top, right, bottom); break;
    case kPlanPageLoadNameEdit:
    case kPlanPageSaveNameEdit: drawPlanNameEditor(dc, left, top, right, bottom); break;
    case kPlanPageImport: runImportPage(dc, left, top, right, bottom); break;
    default: break;
    }
}
