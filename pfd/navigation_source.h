#pragma once
// The course-deviation state of the navigation source logic. Not built yet: nothing is shown on
// the flight display's scales.

struct CdiState {
    // The approach deviation is drawn on the flight display's scales.
    bool showOnPfdScales = false;
};

extern CdiState gCdi;
