#pragma once
// The autopilot's mode operations behind the flight display's mode keys: the lateral and vertical
// modes (with the servo engage and disengage requests they make), the approach choices, the
// approach (EXECUTE/MISSED) key, the missed approach and the synthetic approach keys.
//
// Threads: the key-panel reader runs these through the menu engine; the display-link reader, the
// demo playback and the frame (approach capture and cancellation) call setLateralMode and
// selectApproachOff too. Every word changed is one atomic written whole; no lock is held while
// another module is called, except the menu engine's own (recursive) one.

#include "host/time.h"

#include <atomic>

// Lateral modes, as the LAT A/P entries index them: OFF (disengage the roll servo), HDG (roll
// steers the heading bug), ENAV (the course deviation), GNAV (the navigator's roll steering).
inline constexpr int kLateralModeOff = 0;
inline constexpr int kLateralModeHdg = 1;
inline constexpr int kLateralModeEnav = 2;
inline constexpr int kLateralModeGnav = 3;

// Vertical mode entries of VERT A/P (the index setVerticalMode takes) and gVerticalRateSelection's values.
inline constexpr int kVerticalEntryOff = 0;
inline constexpr int kVerticalEntryAuto = 1;
inline constexpr int kVerticalEntryVs = 2;
inline constexpr int kVerticalEntryAspd = 3;
inline constexpr int kVerticalEntryVnav = 4;
inline constexpr int kVerticalModeAuto = 1;
inline constexpr int kVerticalModeAspd = 3;
inline constexpr int kVerticalModeVs = 4;
inline constexpr int kVerticalModeVnav = 5;

// The tick of the last abandoned synthetic approach (0 none) and the "Chg Rwy" request (1: the
// runway advisory takes the next advised runway, and clears it).
extern std::atomic<host::Tick> gSapAbandonTick;
extern std::atomic<int> gChangeRunwayRequest;

// mode 0..3 above; markLink sends the lateral words to the other displays (bit 0x80); engage asks
// the servo link (when present) to engage or, for OFF, disengage the roll servo.
void setLateralMode(int mode, int markLink, int engage);
// index 0..4 of the VERT A/P list; as setLateralMode for the pitch servo (bit 0x200). VNAV without
// guidance (no stable localizer, no GPS on the flight display's scales) or during a coupled glide
// path changes nothing. Another mode during a coupled glide path drops its vertical part.
void setVerticalMode(int index, int markLink, int engage);
// Engages the pitch servo by a key unless it is engaged; waits for ENTER while an altitude entry
// holds the second knob.
void engagePitchServo();
// Opens the climb/descent target keys (VRATE and ENTER on the knob) as a page menu.
void openVerticalSpeedEntry();
// During a coupled glide path: ILS and LOC-REV become LOC, GPSV ends.
void dropApproachVerticalGuidance();
// Ends a coupled synthetic approach: heading to the present heading (HDG) unless GPSV.
void abandonSyntheticApproach();
// The approach key: arms the approach (once), or starts the missed approach during a coupled
// glide path.
void onApproachKey();
void startMissedApproach();
// What the soft-key bar shows over key 3 while the keys are hidden: "MISSED" during a coupled glide
// path, "EXECUTE" while an approach (or runway advisory) waits to be armed, else null.
const wchar_t* approachKeyOffer();

// Approach choices of ARM (CAPT). Each returns 0.
int selectApproachOff(int = 0);
int selectApproachGpsv(int = 0);
int selectApproachLoc(int = 0);
int selectApproachLocReverse(int = 0);
int selectApproachIls(int = 0);
// GPS guidance is shown on the flight display's scales.
bool isGpsOnPfdScales();

// Synthetic approach keys of SAP. Each returns 0.
int armSyntheticApproach(int = 0);
int cancelSyntheticApproach(int = 0);
int requestRunwayChange(int = 0);
