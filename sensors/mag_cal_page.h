#pragma once
// The magnetometer calibration page (page 15): guides the pilot through one AHRS unit's
// magnetometer calibration (confirmations, a wait for still sensors, the command, the rotation and
// the outcome) and draws, per heading degree passed, the error between the magnetometer's heading
// and the AHRS heading (red) and the correction the unit has stored (green).
//
// Threads: the key handlers run on the key panel's thread, the page runs on the UI thread; the page
// object and its pointer are used only under magCalPageMutex(). Menu changes are made after the
// page's mutex is released.

#include "host/time.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace host {
class DrawContext;
}
struct AhrsData;

class MagCalPage {
public:
    // The message table (the page's state); kInterference is the interference text.
    static constexpr int kMessageCount = 23;
    static constexpr int kInterference = 23;
    static constexpr int kNoResult = -1;
    // The question menus (prompt numbers of the menu tables).
    static constexpr int kPromptSure = 0;
    static constexpr int kPromptOrientation = 1;
    static constexpr int kPromptNorth = 2;
    static constexpr int kPromptAirspeed = 3;

    explicit MagCalPage(int unitIndex) : unitIndex(unitIndex) {}
    virtual ~MagCalPage() = default;

    // Every frame on the UI thread (under the page mutex); the menu change it asks for is applied
    // by the caller afterwards.
    void run(host::DrawContext& dc);

    void onStart();
    void onConfirmSure();
    void onConfirmOrientation();
    void onConfirmNorth();
    void onConfirmAirspeed();
    void onCancel();
    void clearTraces();

    // The text of a message (kInterference included).
    static std::wstring messageText(int message);

    int unitIndex;
    int message = 0;
    int result = kNoResult;
    int calibrationEnded = 0;
    std::int8_t errorTrace[360] = {};
    std::int8_t correctionTrace[360] = {};
    host::Tick runningStartTick = 0;
    host::Tick stabilityStartTick = 0;
    host::Tick stabilityReferenceTick = 0;
    std::int16_t stabilityBaseline[3] = {};
    std::int32_t stabilityDeviation[3] = {};
    host::Tick commandTick = 0;
    host::Tick rebootTick = 0;

    // The menu change the last handler or frame asked for (applied outside the page mutex).
    struct MenuRequest {
        bool mainMenu = false;
        int prompt = -1;
        int mode = -1;
    } menuRequest;

private:
    void confirmedNorth();
    void draw(host::DrawContext& dc, int shownMessage, const AhrsData& d, int sampleIndex, bool sampling);
};

extern MagCalPage* gMagCalPage;
extern std::atomic<int> gMagCalCloseRequest;
std::recursive_mutex& magCalPageMutex();

// Opens the page for unit 0 or 1 (the traces stay when it is open already).
void openMagCalPage(int unitIndex);
// Per frame while page 15 is shown.
void updateMagCalPage(host::DrawContext& dc);
void closeMagCalPage();
