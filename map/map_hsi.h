#pragma once
// The HSI of the map pages: on the HSI layout the rose becomes an HSI (course pointer with its
// deviation needle and dots, TO/FROM triangle, vertical deviation, track marker, an approach
// pointer, the vertical deviation scale beside the rose, two bearing pointers and the GPS course
// pointer); on the other layouts, with "GPS CDI" on, a deviation bar across the bottom of the
// map. Also the CRS knob and the course handed to a NAV radio as its OBS.
//
// Threads: drawMapHsi and drawVerticalDeviationScale run on the UI thread (their dead-band
// memory is the UI thread's alone); drawBearingPointers and drawGpsCoursePointer on the map render
// thread; onCourseKnob on the key panel's thread (its repeat memory is atomic). Every input is a
// single word read whole, or a record copied under its mutex.

#include "host/time.h"

namespace host { class DrawContext; }

void drawMapHsi(host::DrawContext& dc);
void drawVerticalDeviationScale(host::DrawContext& dc);
void drawBearingPointers(host::DrawContext& dc);
void drawGpsCoursePointer(host::DrawContext& dc);

// CRS: codes 1 clockwise, 2 counter-clockwise, 3 and 4 pushes, 5 the course to the heading.
// Always 1.
int onCourseKnob(int code);

// A deviation (hundredths of a dot) in pixels: limited to +-225, then x 45 / 20 truncated, / 10
// rounded with halves upwards.
int hsiDeviationPixels(int deviation);
// The shown value of a deviation through a dead band: while the band is in force the shown value
// stays until the new one differs from it by at least threshold.
int hsiDeadBand(int value, int& shown, int threshold, bool inForce);
// The HSI's dead-band memory (lateral, vertical, the scale's vertical), for the tests.
void resetMapHsiState();

// sendCourseToNavRadio: pfd/navigation_source.h.
