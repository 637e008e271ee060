#pragma once
// The NAV side of the two SL30 radios as the navigation-source logic reads it. The radio links
// are not built yet: every call fails (no radio data).

// Lateral and vertical deviation (hundredths of a dot) with their validity; localizer is set when
// a localizer is tuned. False when the radio has no data.
bool getNavRadio1Indications(int& lateral, bool& lateralValid, int& vertical, bool& verticalValid, bool& localizer);
bool getNavRadio2Indications(int& lateral, bool& lateralValid, int& vertical, bool& verticalValid, bool& localizer);
// The radio's own course deviation (hundredths of a dot, half scale); false when not valid.
bool getNavRadio1Cdi(int& deviation);
bool getNavRadio2Cdi(int& deviation);
// The radio's FROM/TO flags; false when none.
bool getNavRadio1FromTo(bool& from, bool& to);
bool getNavRadio2FromTo(bool& from, bool& to);
// The radial from the station in tenths of a degree and its validity.
bool getNavRadio1Radials(int& radialTenths, bool& valid);
bool getNavRadio2Radials(int& radialTenths, bool& valid);
// The active NAV frequency of radio 1 or 2 in kHz; false when none.
bool getActiveNavFrequency(int radio, int& kHz);
