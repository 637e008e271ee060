#pragma once
// Damaged files: those of the pilot's checked sets (settings, state, plans, user waypoints,
// logbook), which are kept aside, and the files only read (the terrain, map and user airport
// databases, the checklists), which stay where they are. One list of notices says each to the
// pilot in one form.
//
// A set none of whose files exists is a new unit's: its owner starts from its defaults and says
// nothing. A set whose files exist but none of which passes its check is damaged: each of its
// existing files is kept aside as "<name>.bad" beside it, so that nothing the pilot had is
// overwritten by the next save, and the pilot is told once:
//
//   "<file name> damaged: kept as <file name>.bad"   the file was kept aside
//   "<file name> damaged"                            it could not be kept (it stays where it was)
//
// One kept copy per file name: an older "<name>.bad" is replaced by a newer damaged copy only once
// the pilot was told of the one it holds (a notice is told when the power-up status page drew it
// or the STATUS window listed it); until then the newer damaged file stays in place, its own
// notice says "damaged", and its set never writes over it in that run (CheckedFileSet's
// protectFile). The same holds when the kept name is taken by a folder or the folder refuses the
// rename.
//
// That a kept copy was told survives a restart: telling writes an empty mark "<name>.bad.told"
// beside it (put on the medium). A kept copy without its mark is untold: each start finds it when
// its set loads and says it again ("<file name> damaged: kept as <file name>.bad"), so a power
// cut between keeping and telling loses nothing; a newer damaged copy never replaces it. Keeping
// a copy deletes an older mark first.
//
// After a load of a set (keepDamagedFiles): with no file loaded, every existing file is kept aside
// and the set starts afresh, the next save writing a new file; with one file loaded, a damaged
// file is kept aside when its counter (read from its trailer) is newer than the loaded file's or
// could not be read (it may hold the last save), and an older damaged copy is simply overwritten
// by the saves as ever. Later saves never touch the ".bad" files.
//
// A file that is only read is noted by name and said "<file name> damaged"; a name noted before,
// in any letter case, is not noted again.
//
// The power-up Status page draws every notice first, in red; the STATUS window lists them for the
// rest of the run, so one found after the power-up page is still said.
//
// Threads: the sets are loaded on the UI thread, the logbook's constructor and the nav worker, the
// databases on their workers; the notices are read by the UI thread. Every call here takes the
// notices' own lock.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CheckedFileSet;

// After a load of a set whose users noted their checks (CheckedFileSet::noteCheck): loadedRank is
// the rank of the file that loaded, or -1 when none did. Says the set's untold kept copies again,
// keeps its damaged files aside as above (kept files drop behind the loaded one, or to 0 when none
// loaded; files not kept are protected from the set's writes) and orders the set again. Returns
// the first file index that is damaged or has an untold kept copy, or -1 when there is none (no
// file at all, with none kept before: a new unit).
int keepDamagedFiles(CheckedFileSet& files, int loadedRank);

// Keeps the existing files of a set aside after none of them loaded. False (and nothing done)
// when no file of the set exists: a new unit. True when at least one existed: the set was damaged,
// each existing file has its notice, and the owner starts afresh.
bool keepDamagedSet(const wchar_t* const* names, int count);

// Keeps one damaged file aside as "<name>.bad" (see above) and notes its notice. True when kept.
bool keepDamagedFile(std::wstring_view unitPath);

// The name a damaged file is kept under, and the mark that says the pilot was told of it.
std::wstring damagedFileKeptName(std::wstring_view unitPath);
std::wstring damagedFileToldMarkName(std::wstring_view unitPath);

// Notes a file that is only read (its name without the folder) as damaged: "<name> damaged".
void noteDamagedFile(std::wstring_view name);

// The notices noted so far in this run, oldest first.
std::vector<std::wstring> damagedFileNotices();
// The first count notices (as damagedFileNotices gave them) have reached the pilot: the status
// page drew them, or the STATUS window listed them. Each kept copy newly told gets its mark.
void markDamagedFileNoticesTold(std::size_t count);
// Forgets every notice (tests; a new run starts with none).
void clearDamagedFileNotices();
