#pragma once
// The analog input board as the start-up and the frame use it. Not built yet: no board object.

#include "host/time.h"

#include <atomic>

class AnalogInputBoard {
public:
    virtual ~AnalogInputBoard() = default;
    std::atomic<host::Tick> lastFrameTick{0};
};

extern AnalogInputBoard* gAnalogInputBoard;

void createAnalogInputBoard();
void destroyAnalogInputBoard();
// Re-reads the analog channels' functions after a configuration change.
void updateAnalogFunctions();
