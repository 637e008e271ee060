/*
 * Builds the flight-display, map and engine main menus by filtering constant templates through
 * predicates that read the configuration, the enabled page layouts and the attached hardware. Each
 * kept item is copied into a fixed-size static array, and choice items get their current choice
 * cached. The approach choices are filtered the same way, and the kinds of the VRATE and autopilot
 * items are set in the knob menus. The show, traffic and GPS-sequence lists are rebuilt in place
 * each time their builder runs, so the returned pointer stays the same while the contents change.
 * setupMainMenu holds the menu engine's mutex and registers the static tables before it reads the
 * services they fill.
 */
#include "app/menus/main_menu.h"
#include "menus/menu_table_builders.h"

#include "app/frame_flight_logic.h"
#include "app/menus/menu_tables.h"
#include "app/menus/run_time_menus.h"
#include "base/demo_mode.h"
#include "dulink/analog_nav_inputs.h"
#include "dulink/demo_menu_actions.h"
#include "dulink/demo_playback_state.h"
#include "dulink/demo_recorder.h"
#include "dulink/demo_select_page.h"
#include "dulink/logbook.h"
#include "engine/engine_menu_actions.h"
#include "host/memory_order.h"
#include "map/lightning_layer.h"
#include "map/map_cursor.h"
#include "map/map_menu_actions.h"
#include "map/map_traffic.h"
#include "map/navaid_layer.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "menus/page_keys.h"
#include "menus/status_window.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/pfd_utilities.h"
#include "plan/plan_menu_actions.h"
#include "sensors/ahrs_menu_actions.h"
#include "sensors/ahrs_units.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_function_settings.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "settings/setup_soft_keys.h"
#include "setup_pages/wx500_status_key.h"
#include "traffic_wx/weather.h"

#include <cwchar>
#include <mutex>

namespace {

// A setting counts as on when it is any nonzero value.
bool on(const std::atomic<int>& setting) { return setting.load(kRelaxed) != 0; }

using menu_tables::button;
using menu_tables::end;
// A choice item with a fixed list. The default kind is deferred, so the picked choice takes effect
// only when the menu is left (applyMenuChoices).
MenuItem choice(const wchar_t* label, MenuHandler getter, MenuItem* list, std::uint32_t kind = kMenuDeferredChoice)
{
    return {kind, label, getter, list};
}
// The list pointer stays null, so the engine's choiceList calls the builder each time and the list
// is never stale.
MenuItem built(const wchar_t* label, MenuHandler getter, ChoicesBuilder builder, std::uint32_t kind = kMenuDeferredChoice)
{
    return {kind, label, getter, nullptr, -1, builder};
}

// Each list ends with end(), the terminator that menuLength counts up to.
MenuItem gAhrsList[] = {button(L"DUAL", &selectAhrsDual), button(L"AHRS-1", &selectAhrs1), button(L"AHRS-2", &selectAhrs2), end()};
MenuItem gAlarmsList[] = {button(L"ALL", &selectAllAlarms), button(L"F/O-PRS", &selectPressureAlarmsOnly), end()};
MenuItem gPfdLockList[] = {button(L"ON", &selectPfdLockOn), button(L"OFF", &selectPfdLockOff), end()};
MenuItem gFixList[] = {button(L"NONE", &onFixFilterNone), button(L"ALL", &onFixFilterAll), button(L"HI", &onFixFilterHi),
                       button(L"LO", &onFixFilterLo), button(L"TERM", &onFixFilterTerm), end()};
MenuItem gWxFovList[] = {button(L"360", &setWx500View360), button(L"120", &setWx500View120), end()};
MenuItem gLightningList[] = {button(L"ON", &setLightningOn), button(L"OFF", &setLightningOff), end()};
MenuItem gLoopList[] = {button(L"ON", &radarLoopOn), button(L"OFF", &radarLoopOff), end()};
MenuItem gRadarList[] = {button(L"ON", &setRadarOn), button(L"OFF", &setRadarOff), end()};
MenuItem gLeanList[] = {button(L"LEAN", &onLeanFindKey), button(L"NORM", &onLeanNormKey), button(L"OFF", &onLeanOffKey),
                        end()};
MenuItem gDataList[] = {button(L"TEMPS", &onDataTempsKey), button(L"EGT", &onDataEgtKey),
                        button(L"HIST", &onDataHistKey),   button(L"BARS", &onDataBarsKey),
                        button(L"STATS", &onDataStatsKey), button(L"DIALS", &onDataDialsKey),
                        end()};

// The full set of flight-display items. fill keeps a subset and preserves this order, so the order
// here is the order on the soft keys.
const MenuItem kPfdTemplate[] = {
    button(L"PFD", &selectPfdPage),
    button(L"MAP", &selectMapPage),
    button(L"ENG", &selectEngPage),
    built(L"NAV MODE", &getNavSourceChoice, &buildNavSourceMenu),
    built(L"LAT A/P", &getLateralChoice, &buildLateralMenu),
    built(L"VERT A/P", &getVerticalChoice, &buildVerticalMenu),
    built(L"ARM (CAPT)", &getApproachChoice, &buildApproachMenu),
    built(L"SAP", &getSapChoice, &buildSapMenu),
    button(L"SET DA", &selectSetDecisionAltitude),
    button(L"SET MISSED ALT", &selectSetMissedAltitude),
    button(L"SET PRESET ALT", &selectSetPresetAltitude),
    choice(L"AHRS", &getAhrsChoice, gAhrsList),
    button(L"SET MENU", &openSettingsMenu),
    button(L"STATUS", &openStatusWindow),
    button(L"RESET GMETER", &resetGMeter),
    choice(L"ALARMS", &getAlarmFilterChoice, gAlarmsList),
    choice(L"PFD LOCK", &getPfdLockChoice, gPfdLockList),
    built(L"DEMO", &demoMenuChoice, &buildDemoMenu),
    end(),
};

const MenuItem kMapTemplate[] = {
    button(L"PFD", &selectPfdPage),
    button(L"MAP", &selectMapPage),
    button(L"ENG", &selectEngPage),
    built(L"SHOW", &getBackgroundChoice, &buildMapShowMenu),
    choice(L"FIX", &getFixFilterChoice, gFixList),
    button(L"CLEAR WX500", &clearWx500Lightning),
    built(L"WX500", &getWx500DisplayChoice, &buildWx500DisplayChoices),
    choice(L"WXFOV", &getWx500ViewChoice, gWxFovList),
    button(L"WINDS", &showWindsMenu),
    built(L"NAV MODE", &getNavSourceChoice, &buildNavSourceMenu),
    built(L"LAT A/P", &getLateralChoice, &buildLateralMenu),
    button(L"SLEW", &startMapPan),
    button(L"FLIGHT PLAN", &openFlightPlanFromMapKey),
    button(L"NEAR", &showNearestMenu),
    choice(L"LTG", &getLightningChoice, gLightningList),
    choice(L"LOOP", &radarLoopChoice, gLoopList),
    choice(L"RADAR", &getRadarChoice, gRadarList),
    button(L"CHECK LIST", &openChecklists),
    button(L"LOG BOOK", &showLogbookPage),
    button(L"SET MENU", &openSettingsMenu),
    button(L"WX500 MENU", &openWx500StatusKey),
    button(L"STATUS", &openStatusWindow),
    built(L"DEMO", &demoMenuChoice, &buildDemoMenu),
    built(L"SHOW TRAFFIC", &getTrafficSourceChoice, &buildTrafficSourceMenu, kMenuImmediateChoice),
    end(),
};

const MenuItem kEngineTemplate[] = {
    button(L"PFD", &selectPfdPage),
    button(L"MAP", &selectMapPage),
    button(L"ENG", &selectEngPage),
    choice(L"LEAN", &getLeanMenuChoice, gLeanList, kMenuImmediateChoice),
    choice(L"DATA", &getEngineDataChoice, gDataList, kMenuImmediateChoice),
    button(L"SET MENU", &openSettingsMenu),
    button(L"STATUS", &openStatusWindow),
    built(L"DEMO", &demoMenuChoice, &buildDemoMenu),
    end(),
};

const MenuItem kApproachTemplate[] = {
    button(L"OFF", &selectApproachOff), button(L"GPSV", &selectApproachGpsv), button(L"LOC", &selectApproachLoc),
    button(L"LOC-REV", &selectApproachLocReverse), button(L"ILS", &selectApproachIls), end(),
};

// Each array holds its template's items plus one terminator: 18 of 29 for the flight display, 24
// of 33 for the map, 8 of 14 for the engine page. The approach list has 5 of 6, the show and
// traffic lists at most 5 of 6, and the GPS-sequence list 2 of 3.
MenuItem gPfdMain[29];
MenuItem gPfdHsiMain[29];
MenuItem gMapMain[33];
MenuItem gEngineMain[14];
MenuItem gApproachList[6];
MenuItem gShowList[6];
MenuItem gTrafficList[6];
MenuItem gGpsSeqList[3];

// Items are compared by label text. An item with a null label never matches.
bool is(const MenuItem& item, const wchar_t* label) { return item.label && std::wcscmp(item.label, label) == 0; }

// True as soon as any page of the family has its layout enabled. An empty family gives false.
bool familyEnabled(std::initializer_list<PageId> pages)
{
    for (PageId p : pages) {
        if (isLayoutEnabled(p)) return true;
    }
    return false;
}

// Copies the items the filter keeps, packed, and ends the list; choice items get their shown
// choice.
template <class Keep, std::size_t N>
void fill(MenuItem (&out)[N], const MenuItem* source, Keep keep)
{
    std::size_t n = 0;
    // Stops at the terminator or when one slot is left, so out[N-1] is always free for end().
    // Items past the capacity are dropped.
    for (; source->kind != kMenuEnd && n + 1 < N; ++source) {
        if (!keep(*source)) continue;
        MenuItem item = *source;
        // The getter called with 0 returns the index of the choice currently in force, so the key
        // opens showing that choice.
        if ((item.kind == kMenuDeferredChoice || item.kind == kMenuImmediateChoice) && item.handler) {
            item.cachedChoice = item.handler(0);
        }
        out[n++] = item;
    }
    out[n] = end();
}

// Changes every item with that label. The knob menus are static tables, so the new kind lasts
// until the next rebuild.
void setKind(MenuItem* menu, const wchar_t* label, std::uint32_t kind)
{
    for (int i = 0, n = menuLength(menu); i < n; ++i) {
        if (is(menu[i], label)) menu[i].kind = kind;
    }
}

// The presence hook may be unset, and then no WX500 counts as present.
bool wx500Present() { return gMenuServices.wx500Present && gMenuServices.wx500Present(); }

}  // namespace

// Any index other than 0 to 3 gives nullptr.
MenuItem* mainMenu(int which)
{
    switch (which) {
    case 0: return gPfdMain;
    case 1: return gPfdHsiMain;
    case 2: return gMapMain;
    case 3: return gEngineMain;
    default: return nullptr;
    }
}

MenuItem* approachChoiceList() { return gApproachList; }

// Clearing rebuildRequested first stops handlePanelEvent from rebuilding a second time.
// registerMenuTables fills gMenuServices before wx500Present and the builders read from it.
void setupMainMenu()
{
    std::lock_guard lock(gMenuEngine.mutex);
    gMenuEngine.rebuildRequested = false;
    registerMenuTables();

    // NAV MODE is worth a key only with at least two sources to pick from.
    const bool navMode = menuLength(buildNavSourceMenu()) >= 2;
    const bool pfdLayouts = familyEnabled({PageId::Pfd, PageId::PfdMap, PageId::PfdHsi, PageId::PfdEngine});
    const bool mapLayouts = familyEnabled({PageId::Map, PageId::MapCircle, PageId::MapNorthUp, PageId::MapHsi, PageId::Wx500});
    const bool engLayouts = familyEnabled({PageId::Engine, PageId::MapEngine});
    const bool lateral = on(gLateralAutopilotFunctions);
    // The vertical functions count only when the lateral ones are on as well.
    const bool vertical = lateral && on(gVerticalAutopilotFunctions);
    const bool externalHdgSwitch = on(gAnalogHdgModeAssigned);
    // A second AHRS unit counts only when it has a port to read.
    AhrsUnit* second = gAhrsUnits[1];
    const bool secondAhrs = second && second->hasReadPort();
    const bool gMeterMinMax = gGMeterMode.load(kRelaxed) == 2;

    // A page key is offered only while its family has a layout to go to: the map menu also shows on
    // the ENG/MAP split, where "MAP" with no map layout enabled would lead nowhere.
    auto common = [&](const MenuItem& item) {
        if (is(item, L"NAV MODE") && !navMode) return false;
        if (is(item, L"MAP") && !mapLayouts) return false;
        if (is(item, L"ENG") && !engLayouts) return false;
        if (is(item, L"LAT A/P") && (externalHdgSwitch || !lateral)) return false;
        return true;
    };

    // With lateral off, VERT A/P, SET MISSED ALT, SET PRESET ALT and ARM (CAPT) are all dropped.
    // With lateral on and vertical off, only ARM (CAPT) of these stays. RESET GMETER is kept only
    // while gGMeterMode is 2.
    fill(gPfdMain, kPfdTemplate, [&](const MenuItem& item) {
        if (!common(item)) return false;
        const bool apItem = is(item, L"VERT A/P") || is(item, L"SET MISSED ALT") || is(item, L"SET PRESET ALT");
        if (!lateral && (apItem || is(item, L"ARM (CAPT)"))) return false;
        if (!vertical && apItem) return false;
        if (is(item, L"AHRS") && !secondAhrs) return false;
        if (is(item, L"RESET GMETER") && !gMeterMinMax) return false;
        return true;
    });
    // The HSI variant is the same menu, cached choices included. Both arrays have 29 slots, so the
    // copy also carries the terminator.
    std::copy(std::begin(gPfdMain), std::end(gPfdMain), std::begin(gPfdHsiMain));

    const int page = static_cast<int>(currentPage());
    // Pages 7 and 51 drop the map's weather and background items.
    const bool hsiOrWx = page == 7 || page == 51;
    const bool datalink = isDatalinkWeatherAvailable();
    const bool terrain = on(gTerrainEnabled);
    const int background = gMapBackground.load(kRelaxed);
    const bool winds = gWeather && gWeather->hasReader();
    const bool lightning = wx500Present();
    fill(gMapMain, kMapTemplate, [&](const MenuItem& item) {
        // PFD is checked before common, so it depends only on a flight-display layout being
        // enabled. MAP and ENG still go through common.
        if (is(item, L"PFD")) return pfdLayouts;
        if (!common(item)) return false;
        if (is(item, L"RADAR") || is(item, L"LTG") || is(item, L"LOOP")) return !hsiOrWx && datalink;
        // SHOW stays while a background is in force (background nonzero) even with no data source
        // left, so the user can still switch it off.
        if (is(item, L"SHOW")) return !hsiOrWx && (datalink || terrain || background != 0);
        if (is(item, L"WINDS")) return !hsiOrWx && winds;
        if (is(item, L"WX500") || is(item, L"CLEAR WX500")) {
            // The WX500 items need a present unit, and also page 51 or the stormscope lightning
            // overlay turned on.
            return lightning && (page == 51 || gShowLightningStormscope.load(kRelaxed) != 0);
        }
        if (is(item, L"WXFOV") || is(item, L"WX500 MENU")) return page == 51;
        if (is(item, L"FIX")) return page != 51;
        return true;
    });

    // The engine template has no NAV MODE or LAT A/P, so only its page keys are filtered.
    fill(gEngineMain, kEngineTemplate, [&](const MenuItem& item) {
        if (is(item, L"PFD")) return pfdLayouts;
        if (is(item, L"MAP")) return mapLayouts;
        return true;
    });

    // This reads the vertical setting alone, without the lateral requirement that `vertical` adds.
    // GPSV and ILS follow the vertical setting only.
    const bool verticalSetting = on(gVerticalAutopilotFunctions);
    fill(gApproachList, kApproachTemplate, [&](const MenuItem& item) {
        return verticalSetting || !(is(item, L"GPSV") || is(item, L"ILS"));
    });

    // VRATE sets the vertical autopilot's targets; knob 2 reaches it only through ALT, whose push moves
    // on to VRATE while both functions exist. Every flight-display page lists it on knob 2 only then.
    for (PageId p : {PageId::Pfd, PageId::PfdMap, PageId::PfdHsi}) {
        setKind(flightDisplayKnobMenu(p), L"VRATE", vertical ? kMenuKnob2Function : kMenuBlank);
    }
    MenuItem* ap = autopilotMenu();
    // A blank item is skipped when choices are cycled, so it has no effect on the autopilot menu.
    setKind(ap, L"LAT A/P", lateral ? kMenuDeferredChoice : kMenuBlank);
    setKind(ap, L"ARM (CAPT)", lateral ? kMenuDeferredChoice : kMenuBlank);
    setKind(ap, L"VERT A/P", vertical ? kMenuDeferredChoice : kMenuBlank);
}

// Each background is listed when its source is available or when it is the one in force. For
// example, with background 2 and terrain off, TERRAIN is still listed so the current choice
// remains shown. NONE is always last, which gives at most 5 items plus the terminator.
MenuItem* buildMapShowMenu()
{
    const int b = gMapBackground.load(kRelaxed);
    const bool w = isDatalinkWeatherAvailable();
    int n = 0;
    if (w || b == 1) gShowList[n++] = button(L"RADAR", &showRadarBackground);
    if (on(gTerrainEnabled) || b == 2) gShowList[n++] = button(L"TERRAIN", &showTerrainBackground);
    if ((gWeather && gWeather->hasReader()) || b == 3) gShowList[n++] = button(L"WIND", &showWindsBackground);
    if (w || b == 4) gShowList[n++] = button(L"METARS", &showMetarsBackground);
    gShowList[n++] = button(L"NONE", &showNoBackground);
    gShowList[n] = end();
    return gShowList;
}

// Sources 1 to 4 map to sources[source - 1]. ALL always comes first.
MenuItem* buildTrafficSourceMenu()
{
    static const MenuItem sources[] = {button(L"ADS-B", &showAdsbTraffic), button(L"GTX330", &showGtx330Traffic),
                                       button(L"ARINC", &showArincTraffic), button(L"ZAON", &showZaonTraffic)};
    int n = 0;
    gTrafficList[n++] = button(L"ALL", &showAllTraffic);
    for (int source = 1; source <= 4; ++source) {
        // Only the sources isTrafficSourceListed reports for this source number get a slot in the
        // list.
        if (isTrafficSourceListed(source)) gTrafficList[n++] = sources[source - 1];
    }
    gTrafficList[n] = end();
    return gTrafficList;
}

MenuItem* buildGpsSequenceMenu()
{
    gGpsSeqList[0] = button(L"AUTO", &selectGpsSequenceAuto);
    // HOLD works only while the unit's own flight plan is active; otherwise it is shown greyed.
    // The cast gives both arms of the conditional the same type.
    gGpsSeqList[1] = {on(gInternalPlanActive) ? static_cast<std::uint32_t>(kMenuButton) : kMenuGreyedChoice, L"HOLD",
                      &selectGpsSequenceHold};
    gGpsSeqList[2] = end();
    return gGpsSeqList;
}
