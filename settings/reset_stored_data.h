#pragma once
// The data reset of "Reset/Clear Settings": the files its value names.

#include <string>
#include <vector>

// Deletes the files that "Reset/Clear Settings" names (the item goes back to 0), then restarts
// the unit, holding the shared file buffer's lock throughout so that no checked file is written.
void resetStoredData();

// The unit paths deleted for a reset value (1 to 6; none for other values).
std::vector<std::wstring> filesToReset(int value);
