#pragma once
// Files the unit found damaged while loading them (the terrain, map and user airport databases,
// the checklists), so that none is passed over in silence. Each is said to the pilot once, as
// "<file name> damaged": on the power-up Status page while that page is shown, and otherwise in
// the STATUS window's list. Nothing is moved aside: the file stays where it is.
//
// Threads: noted by the loaders (database workers, the start-up), read by the UI thread; the list
// has its own mutex.

#include <string>
#include <vector>

// Notes a file name (without its folder). A name noted before, in any letter case, is not
// noted again.
void noteDamagedFile(const std::wstring& name);

// "<file name> damaged", in the order found. The power-up Status page takes every line and marks
// them said; the STATUS window takes only the lines not said on that page.
std::vector<std::wstring> damagedFileLinesForStatusPage();
std::vector<std::wstring> damagedFileLinesNotYetSaid();

// Empties the list (shut-down and tests).
void forgetDamagedFiles();
