#pragma once
// The lateral mode selection and the approach OFF choice of the autopilot mode keys. The mode keys
// are not built yet: these set the mode words only (no servo engage, no menu refresh, no link).

// Lateral modes: HDG (roll steers the heading bug), ENAV (the course deviation), GNAV (the GPS
// navigator's roll-steering command).
inline constexpr int kLateralModeHdg = 0;
inline constexpr int kLateralModeEnav = 1;
inline constexpr int kLateralModeGnav = 2;

// Sets gLateralApMode and gAutopilotModeB for the mode; record and engage are not acted on yet.
void setLateralMode(int mode, int record, int engage);
// The approach OFF choice: approach mode Off, not armed.
void selectApproachOff();
