#pragma once
// The WX-500 lightning detector's discharges on the moving map and on the WX-500 page, as cells
// or as single strikes, and the map menu keys that choose the presentation (WX500: HIDE, CELL,
// STRIKE), the WX-500 page's field of view (WXFOV: 360, 120) and CLEAR WX500.
//
// The layer runs on the map render thread and reads the detector's ahead and behind strike rings
// while it holds the strike mutex (taken without a time-out); the detector's reader fills them
// under the same mutex. A strike's first range places a cell, its second range a strike. The
// menu handlers run on the UI thread and write single words (gWx500DisplayMode, gWx500View:
// settings/map_state_values.h).

#include <cstdint>

namespace host { class DrawContext; }
struct MenuItem;
struct Wx500Strike;
struct Wx500StrikeRing;

// Display modes (gWx500DisplayMode).
inline constexpr int kWx500Hide = 0;
inline constexpr int kWx500Cells = 1;
inline constexpr int kWx500Strikes = 2;

// Marks older than this are not drawn; the strike test's test strike lasts one second.
inline constexpr std::uint32_t kLightningMaxAgeMs = 180000;
inline constexpr std::uint32_t kStrikeTestMaxAgeMs = 1000;

void drawLightningLayer(host::DrawContext& dc);
// The records of one ring whose tick is later than `oldest` (wrap-safe on the tick count).
void drawLightningList(host::DrawContext& dc, const Wx500StrikeRing& ring, float rotation, int headingTenths,
                       std::uint32_t oldest, int strikeMode);
// One mark, at the record's second range in strike mode, else at its first range.
void drawLightningMark(host::DrawContext& dc, const Wx500Strike& record, float rotation, int headingTenths,
                       int strikeMode);

// Menu handlers.
int hideWx500Lightning(int = 0);
int showWx500Cells(int = 0);
int showWx500Strikes(int = 0);
// The WX500 choice in force: the mode, but CELL while the mode is HIDE on the WX-500 page.
int getWx500DisplayChoice(int = 0);
// The WX500 choices; on the WX-500 page HIDE is greyed and cannot be taken.
MenuItem* buildWx500DisplayChoices();
int setWx500View360(int = 0);
int setWx500View120(int = 0);
int getWx500ViewChoice(int = 0);
// CLEAR WX500: the detector empties its strike rings and rates and is told to clear.
int clearWx500Lightning(int = 0);
