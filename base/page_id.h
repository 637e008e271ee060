#pragma once
// The pages the frame can show, and the page being shown.

#include <atomic>
#include <cstdint>

enum class PageId : std::int32_t {
    Status = 0,
    Pfd = 1,
    Engine = 2,
    Map = 3,
    PfdEngine = 4,
    PfdMap = 5,
    MapEngine = 6,
    MapHsi = 7,
    SettingsMenu = 8,
    SetupPage = 9,
    Boot = 11,
    Upgrade = 12,
    UpgradeConsole = 13,
    MagCal = 15,
    ObjectDetails = 16,
    SetComFreq = 17,
    MapCircle = 22,
    SetNavFreq = 23,
    SelectObjectAtCursor = 24,
    SelectDemo = 25,
    Configuring = 26,
    FlightPlan = 27,
    NearestAirports = 28,
    NearestWeatherFreq = 29,
    NearestNavaids = 30,
    GpsStatus = 31,
    LimitsDiffer = 32,
    MapNorthUp = 33,
    MapCursor = 34,
    NearestMetar = 35,
    Checklists = 36,
    PfdHsi = 38,
    Logbook = 39,
    FeedbackReport = 46,
    FileBrowser = 49,
    Wx500 = 51,
};

// The page being shown (Boot at start). Any thread may switch pages; the frame reads it at
// several points and a switch takes effect at the next read.
extern std::atomic<PageId> gCurrentPage;
// The last page of each family, for the PFD, MAP and ENG keys (1, 3 and 2 at start).
extern std::atomic<PageId> gLastPfdPage;
extern std::atomic<PageId> gLastMapPage;
extern std::atomic<PageId> gLastEngPage;

inline PageId currentPage() { return gCurrentPage.load(std::memory_order_relaxed); }
inline void setCurrentPage(PageId page) { gCurrentPage.store(page, std::memory_order_relaxed); }
