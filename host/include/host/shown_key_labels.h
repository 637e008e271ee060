#pragma once
// What the five soft keys say on the screen now, and which function each knob's column frames, as
// the program last drew them: an input script's "wait" reads them to work a control only once the
// screen offers it, as a person would.

#include <array>
#include <string>

namespace host {

using ShownKeyLabels = std::array<std::wstring, 5>;  // left to right; empty: nothing shown there
// Knob 1, knob 2: the function framed in the knob's column (the one the knob works, or the one its
// push engages); empty: no column shown, or none framed in it.
using ShownKnobLabels = std::array<std::wstring, 2>;

// The program publishes the labels of the frame it has just drawn. Any thread.
void publishShownKeyLabels(const ShownKeyLabels& keys, const ShownKnobLabels& knobs);
// The labels last published (all empty before the first). Any thread.
ShownKeyLabels shownKeyLabels();
ShownKnobLabels shownKnobLabels();

}  // namespace host
