#pragma once
// Words and small helpers that several flight-display sources share: the angle constants, the
// drawing table's indices they use in common, and the record-and-mark steps of the pilot's
// changes (the demo recording's state record and the display link's dirty bits).

#include "base/geo/own_position.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "sensors/air_data_values.h"
#include "settings/state_saver.h"

#include <atomic>
#include <cmath>

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr float kDegPerRad = 57.295776f;
inline constexpr float kPiF = 3.14159265f;

// Pens and brushes of the drawing table.
inline constexpr int kPenWhite = 1, kPenBlack = 2, kPenYellow = 14;
inline constexpr int kBrushHollow = 2, kBrushBlack = 3, kBrushWhite = 4;
inline constexpr int kBlackBrush = kBrushBlack;

// The display link's dirty bit of the altitude bugs.
inline constexpr unsigned kLinkAltitudeBugs = 8;

inline bool on(const std::atomic<int>& word) { return word.load(kRelaxed) != 0; }
inline int get(const std::atomic<int>& word) { return word.load(kRelaxed); }

inline void recordIfRecording(StateKey key)
{
    if (gDemoRecording.load(kRelaxed)) recordStateChange(key);
}

inline void markLink(unsigned bits)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markDirty(bits);
}

inline void markAutopilotLink()
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markAutopilotDirty(1);
}

// The present magnetic heading, radians 0..2 pi.
inline float presentMagneticHeading()
{
    return static_cast<float>(std::fmod(gMagneticVariation.load(kRelaxed) + gTrueHeading.load(kRelaxed) + kTwoPi, kTwoPi));
}
