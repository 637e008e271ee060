#pragma once
// The flight-plan page's keys and knob functions that its menus hold. The flight-plan page is not
// built yet: each action does nothing, each knob function returns 0, and the page state stays 2.

int onFlightPlanKnob(int code);
int flightPlanKey(int = 0);
// The plan page's state (2 the plan list).
int flightPlanPageState();
