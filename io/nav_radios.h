#pragma once
// The NAV side of the two SL30 radios as the navigation-source logic reads it: each call asks
// SL30-1 (radio 1) or SL30-2 (radio 2) in gRadioLinks, whose accessors use the radio's own data
// within 5000 ms, else the copy another display relays. Every call fails while the radio object
// does not exist.

// Lateral and vertical deviation (hundredths of a dot: the radio's CDI and VDI doubled) with their
// validity; localizer is set when a localizer frequency is tuned. False when the radio has no data.
bool getNavRadio1Indications(int& lateral, bool& lateralValid, int& vertical, bool& verticalValid, bool& localizer);
bool getNavRadio2Indications(int& lateral, bool& lateralValid, int& vertical, bool& verticalValid, bool& localizer);
// The radio's own course deviation (half scale); false when not valid.
bool getNavRadio1Cdi(int& deviation);
bool getNavRadio2Cdi(int& deviation);
// The radio's FROM/TO flags; false when the radio does not exist.
bool getNavRadio1FromTo(bool& from, bool& to);
bool getNavRadio2FromTo(bool& from, bool& to);
// The active radial in tenths of a degree and its validity; false when the radio does not exist.
bool getNavRadio1Radials(int& radialTenths, bool& valid);
bool getNavRadio2Radials(int& radialTenths, bool& valid);
// The radio reports a back course.
bool isNavRadio1BackCourse();
bool isNavRadio2BackCourse();
// The active NAV frequency of radio 1 or 2 in kHz; false when none.
bool getActiveNavFrequency(int radio, int& kHz);
