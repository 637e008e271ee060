/*
 * Defines the shared turn state; the step returns it unchanged.
 */
#include "sensors/turn_anticipation.h"

TurnAnticipationState gTurnAnticipation;

int evaluateTurnAnticipation(TurnAnticipationState& turn, float, float, float)
{
    return turn.state.load(std::memory_order_relaxed);
}
