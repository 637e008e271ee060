#pragma once
// Turn anticipation of the internal flight plan's leg sequencing: the state the lateral steering
// reads while the plan turns onto its next leg, and the step that advances it.
//
// The leg sequencing (navigateActiveLeg) decides when a turn is due with the steering law's own
// test (isTurnAnticipationReached) and changes the leg at once; it runs no steered turn of its
// own. So the "in use" flag stays off and the state idle, the roll steering never takes the turn
// branch, and evaluateTurnAnticipation keeps the state as it is.

#include "host/time.h"

#include <atomic>

struct TurnAnticipationState {
    std::atomic<int> state{0};                 // 0 idle, 1 turning, 2 turn done
    std::atomic<float> intermediateCourse{0};  // radians, true
    std::atomic<float> rollCommand{0};         // radians
    std::atomic<float> turnPointLat{0};        // degrees
    std::atomic<float> turnPointLon{0};        // degrees
    std::atomic<float> oldCourse{0};           // radians, true
    std::atomic<float> newCourse{0};           // radians, true
    std::atomic<host::Tick> deadline{0};
    // Written by the flight-data computation as now + 200 ms while it steers the turn.
    std::atomic<host::Tick> steeringTime{0};
    std::atomic<int> inUse{0};
};
extern TurnAnticipationState gTurnAnticipation;

// Updates the state, its intermediate course and its roll command for the cross-track (nm) to the
// new leg; returns the state (0, 1 or 2).
int evaluateTurnAnticipation(TurnAnticipationState& turn, float oldCourse, float newCourse, float crossTrack);
