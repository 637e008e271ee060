#pragma once
// The per-frame flight logic of frame sections 7 and 9 (autopilot function checks, automatic
// navigation source, heading/track reference, in-flight detection, g-meter, synthetic approach,
// waypoint hold, OBS sync, glideslope capture, track marker limits). Not built yet: the frame
// calls these at their places and they do nothing.

// Section 7, before the in-flight state save.
void updateFlightLogic();
// Section 7, after updateWindTriangle: the heading-tape track marker limits.
void updateTrackMarker();
// Section 9.
void updateApproachAndNavigation();
