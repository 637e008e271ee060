#pragma once
// Live values in checklist text: "%N%" in an item stands for variable N (0 to 87) formatted as
// the display would show it now; "%%" is one percent sign.
//
// Threads: called by the UI thread while it draws the checklist page; each value is read from its
// owner's atomic word or a whole copy of its record, the active waypoint under its mutex.

#include <cstddef>

// The number of live variables; numbers from here on give "???".
inline constexpr int kLiveValueCount = 88;

// Expands the placeholders of source (read only) into output, writing at most size - 1
// characters and always a terminator (size 0: nothing). A placeholder's body is read as a decimal
// number from its leading digits (none: 0); text that ends inside a placeholder is copied as it
// is, its "%" included. A value that does not fit fills the room left.
void expandChecklistText(const char* source, char* output, std::size_t size);

// Formats variable number n into output with the bounded formatting's rule: the number of
// characters written, or a negative number when the text did not fit (then the output is not
// terminated). A value whose condition does not hold gives "---".
int formatLiveValue(int n, char* output, std::size_t size);
