#pragma once
// Damaged files: those of the pilot's checked sets (settings, state, plans, user waypoints,
// logbook), which are kept aside, and the files only read (the terrain, map and user airport
// databases, the checklists), which stay where they are. One list of notices says each to the
// pilot in one form.
//
// A set none of whose files exists is a new unit's: its owner starts from its defaults and says
// nothing. A set whose files exist but none of which passes its check is damaged: each of its
// existing files is kept aside beside it, so that nothing the pilot had is overwritten by the next
// save, and the pilot is told once:
//
//   "<file name> damaged: kept as <kept name>"            the file was kept aside
//   "<file name> damaged: left in place, 3 copies kept"   each of its kept names holds a copy
//   "<file name> damaged"                                 it could not be kept (the rename failed)
//
// The kept names of a file are "<name>.bad", then "<name>.bad2" and "<name>.bad3": a damaged file
// takes the first of them that is free, whatever the pilot was told of the copies there. A kept
// copy is never deleted nor written over by this unit: an installer copies it off and deletes it.
// Three copies of one file at most, so that a failing medium cannot fill the flash with them: past
// them the damaged file stays where it is, said, and its set never writes over it in that run
// (CheckedFileSet's protectFile), nor in a later one, which finds it damaged again. The same holds
// when the folder refuses the rename.
//
// A notice is told only when a pilot could have read it:
// - the pilot accepted the power-up Status page that showed it (ACCEPT);
// - the STATUS window, opened (the STATUS key, or an alarm that opens it), showed its line whole,
//   and nothing drawn later in the frame (a soft-key box, an alarm box) covered any of it;
// - it stood on screen (the Status page) for kDamagedNoticeReadMs in all, counting only time in
//   which the screen was lit to be read (a dim backlight saved after a night flight is not).
// A line drawn for a blink is not told: the Status page leaves by itself as soon as the aircraft
// moves, which after a power interruption in flight can be within a frame or two, when the pilot
// is least likely to look. Until told, the notice stays in the STATUS window for the rest of the
// run and its kept copy is said again at the next start.
//
// That a kept copy was told survives a restart: telling writes an empty mark "<kept name>.told"
// beside it ("Logbook.bak.bad.told", "Logbook.bak.bad2.told"; put on the medium). A kept copy
// without its mark is untold: each start finds it when its set loads and says it again
// ("<file name> damaged: kept as <kept name>"), so a power cut between keeping and telling loses
// nothing. A mark found without its copy (the copy deleted alone) is deleted before a new copy
// takes the name.
//
// After a load of a set (keepDamagedFiles): with no file loaded, every existing file is kept aside
// and the set starts afresh, the next save writing a new file; with one file loaded, every other
// file that fails its check is kept aside too, whatever its counter says. The counter is part of
// what was damaged (one digit changed reads as well as any), and a save never leaves a file cut
// short (it is written beside and renamed into place), so a damaged copy is a fault of the medium
// that may hold the last save. A good older copy is overwritten by the saves as ever. Later saves
// never touch the kept files. A load during a run (the settings restored, the end of a demo)
// judges each file by what it holds now: one a save of this run wrote whole is good (the set
// notes it at the close), and one left in place at an earlier load stays so without a new notice.
//
// A file that is only read is noted by name and said "<file name> damaged"; a name noted before,
// in any letter case, is not noted again.
//
// The power-up Status page draws every notice first, in red; the STATUS window lists them for the
// rest of the run, so one found after the power-up page is still said.
//
// Threads: the sets are loaded on the UI thread, the logbook's constructor and the nav worker, the
// databases on their workers; the notices are read and shown by the UI thread, and told also by
// the key panel's thread (ACCEPT). Every call here takes the notices' own lock.

#include "host/time.h"

#include <cstddef>
#include <cstdint>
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

// Keeps one damaged file aside under its first free kept name (see above) and notes its notice.
// True when kept; false when it stays in place.
bool keepDamagedFile(std::wstring_view unitPath);

// How many kept copies one file may have.
constexpr int kDamagedFileKeptCopies = 3;
// The names a damaged file is kept under (copy 1 .. kDamagedFileKeptCopies: "<name>.bad",
// "<name>.bad2", ...), and the mark that says the pilot was told of the copy there.
std::wstring damagedFileKeptName(std::wstring_view unitPath, int copy = 1);
std::wstring damagedFileToldMarkName(std::wstring_view unitPath, int copy = 1);

// Notes a file that is only read (its name without the folder) as damaged: "<name> damaged".
void noteDamagedFile(std::wstring_view name);

// How long a notice must have stood on screen, in all, to count as read without the pilot's
// ACCEPT: 10 s. The line is one red line among the fifteen or so of the power-up page, shown when
// the pilot has the most to do; reading it takes two or three seconds, and 10 s gives a pilot who
// looks at the display every few seconds several looks at it. The time counts from when the
// screen is readable: a dim backlight the page raises at 10 s starts it then.
constexpr std::uint32_t kDamagedNoticeReadMs = 10000;
// Two frames that showed a notice further apart than this count as two showings: the time between
// them is not counted (another page may have stood there).
constexpr std::uint32_t kDamagedNoticeFrameGapMs = 1000;

// The notices noted so far in this run, oldest first.
std::vector<std::wstring> damagedFileNotices();
// The notices first .. first + count - 1 (as damagedFileNotices gave them) have reached the pilot:
// the pilot accepted the page that showed them, or the STATUS window showed them. Each kept copy
// newly told gets its mark.
void markDamagedFileNoticesTold(std::size_t first, std::size_t count);
inline void markDamagedFileNoticesTold(std::size_t count) { markDamagedFileNoticesTold(0, count); }
// The first count notices stood on screen, readable, in the frame drawn at now; the others did
// not. The time since the last frame that showed a notice (when it is within
// kDamagedNoticeFrameGapMs and no frame between did not show it) adds to its time on screen; a
// notice that has stood kDamagedNoticeReadMs in all is told.
void noteDamagedFileNoticesShown(std::size_t count, host::Tick now);
// Whether a notice (by its index) was told in this run (tests and the pages).
bool damagedFileNoticeTold(std::size_t index);
// Forgets every notice (tests; a new run starts with none).
void clearDamagedFileNotices();
