#pragma once
// The WX-500's fault-code table and the colours of its status picture (wx500_strikes.cpp), and
// a hook for tests of the strike rings.

#include "host/geometry.h"

// The text of a detector fault code 1..54 (null for a code without one), and its class: 'F'
// fatal, 'R' recoverable, 0 none.
const char* wx500FaultText(unsigned code);
char wx500FaultClass(unsigned code);

// Entry 0..94 of the status picture's colour table (entry 0 is black, drawn transparent).
host::Colour wx500StatusPictureColour(int entry);

// Tests: the next `count` allocations of strike blocks fail as when memory runs out.
void wx500FailBlockAllocations(int count);
