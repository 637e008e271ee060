#pragma once
// What the five soft keys say on the screen now, as the program last drew them: an input script's
// "wait" reads it to press a key only once the screen offers it, as a person would.

#include <array>
#include <string>

namespace host {

using ShownKeyLabels = std::array<std::wstring, 5>;  // left to right; empty: nothing shown there

// The program publishes the labels of the frame it has just drawn. Any thread.
void publishShownKeyLabels(const ShownKeyLabels& labels);
// The labels last published (all empty before the first). Any thread.
ShownKeyLabels shownKeyLabels();

}  // namespace host
