#include "io/analog_input_board.h"

AnalogInputBoard* gAnalogInputBoard = nullptr;

void createAnalogInputBoard() {}

void destroyAnalogInputBoard()
{
    delete gAnalogInputBoard;
    gAnalogInputBoard = nullptr;
}

void updateAnalogFunctions() {}
