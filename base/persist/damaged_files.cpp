#include "base/persist/damaged_files.h"

#include "base/persist/checked_file_set.h"
#include "host/file.h"
#include "host/files.h"

#include <mutex>
#include <new>

namespace {

struct DamagedFileNotice {
    std::wstring path;  // the damaged file's unit path, as its set names it
    std::wstring keptPath;  // the kept copy's unit path; empty when the file stayed in place
    std::wstring text;
    bool told = false;
    bool shown = false;          // a frame has shown it (lastShown is its tick)
    host::Tick lastShown = 0;
    std::uint32_t shownMs = 0;   // time on screen so far
};

std::mutex gDamagedMutex;
std::vector<DamagedFileNotice> gDamagedNotices;

std::wstring_view leafName(std::wstring_view path)
{
    const std::size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

bool sameName(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - L'a' + L'A');
        if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - L'a' + L'A');
        if (x == L'/') x = L'\\';
        if (y == L'/') y = L'\\';
        if (x != y) return false;
    }
    return true;
}

bool fileExists(std::wstring_view path)
{
    const auto info = host::fileInfo(path);
    return info && !info->directory;
}

// How a damaged file was dealt with, as its notice says it.
enum class Kept { aside, inPlace, atLimit };

std::wstring noticeText(std::wstring_view path, std::wstring_view keptPath, Kept kept)
{
    std::wstring text(leafName(path));
    text += L" damaged";
    switch (kept) {
    case Kept::aside:
        text += L": kept as ";
        text.append(leafName(keptPath));
        break;
    case Kept::atLimit:
        text += L": left in place, ";
        text += std::to_wstring(kDamagedFileKeptCopies);
        text += L" copies kept";
        break;
    case Kept::inPlace:
        break;
    }
    return text;
}

void addNotice(std::wstring_view path, std::wstring_view keptPath, Kept kept)
{
    DamagedFileNotice notice;
    notice.path.assign(path);
    if (kept == Kept::aside) notice.keptPath.assign(keptPath);
    notice.text = noticeText(path, keptPath, kept);
    try {
        gDamagedNotices.push_back(std::move(notice));
    } catch (const std::bad_alloc&) {
        // Out of memory: only the notice is lost (a kept copy is said again at the next start).
    }
}

// Says every kept copy of this file that the pilot has not been told of yet (caller holds the
// lock): one noted in this run and not told, or one on the medium without its mark, which is then
// noted to be said again. True when there is at least one.
bool sayUntoldKeptCopies(std::wstring_view path)
{
    bool untold = false;
    for (int copy = 1; copy <= kDamagedFileKeptCopies; ++copy) {
        const std::wstring kept = damagedFileKeptName(path, copy);
        if (!fileExists(kept)) continue;
        bool noted = false;
        for (const DamagedFileNotice& n : gDamagedNotices) {
            if (n.keptPath.empty() || !sameName(n.keptPath, kept)) continue;
            noted = true;
            if (!n.told) untold = true;
        }
        if (noted || fileExists(damagedFileToldMarkName(path, copy))) continue;  // told (in this run or before)
        addNotice(path, kept, Kept::aside);
        untold = true;
    }
    return untold;
}

// Keeps one file aside under the first free kept name (caller holds the lock). No kept copy is
// ever deleted or written over: a name taken (by a file or a folder) is passed over. With every
// kept name taken, or the folder refusing the rename, the file stays in place.
bool keepFileLocked(std::wstring_view unitPath)
{
    const std::wstring folder = unitFolderOf(unitPath);
    for (int copy = 1; copy <= kDamagedFileKeptCopies; ++copy) {
        const std::wstring kept = damagedFileKeptName(unitPath, copy);
        if (host::fileInfo(kept)) continue;  // taken
        // A mark left without its copy (the copy deleted alone) would tell the new copy: it goes
        // first, on the medium, before the new copy takes the name.
        const std::wstring mark = damagedFileToldMarkName(unitPath, copy);
        if (host::fileInfo(mark) && !(host::deleteFile(mark) && host::syncFolder(folder))) continue;
        // Never replaces: a name taken since is no copy lost.
        if (!host::moveFile(unitPath, kept)) break;
        host::syncFolder(folder);
        addNotice(unitPath, kept, Kept::aside);
        return true;
    }
    bool full = true;
    for (int copy = 1; copy <= kDamagedFileKeptCopies && full; ++copy)
        full = fileExists(damagedFileKeptName(unitPath, copy));
    addNotice(unitPath, {}, full ? Kept::atLimit : Kept::inPlace);
    return false;
}

}  // namespace

std::wstring damagedFileKeptName(std::wstring_view unitPath, int copy)
{
    std::wstring name(unitPath);
    name += L".bad";
    if (copy > 1) name += std::to_wstring(copy);
    return name;
}

std::wstring damagedFileToldMarkName(std::wstring_view unitPath, int copy)
{
    std::wstring name = damagedFileKeptName(unitPath, copy);
    name += L".told";
    return name;
}

bool keepDamagedFile(std::wstring_view unitPath)
{
    std::lock_guard lock(gDamagedMutex);
    return keepFileLocked(unitPath);
}

int keepDamagedFiles(CheckedFileSet& files, int loadedRank)
{
    std::lock_guard lock(gDamagedMutex);
    const int count = files.fileCount();
    int first = -1;
    const auto note = [&first](int file) {
        if (first < 0 || file < first) first = file;
    };
    for (int file = 0; file < count; ++file)
        if (sayUntoldKeptCopies(files.fileName(file))) note(file);

    const int loadedFile = loadedRank >= 0 ? files.fileAtRank(loadedRank) : -1;
    bool changed = false;
    for (int rank = 0; rank < count; ++rank) {
        const int file = files.fileAtRank(rank);
        if (file == loadedFile || !fileExists(files.fileName(file))) continue;
        // Left in place at an earlier load of this run, and said then: it stays as it is, still
        // damaged, with no new notice.
        if (files.fileProtected(file)) {
            note(file);
            continue;
        }
        if (loadedFile >= 0) {
            // Ranks before the loaded one were read and failed now; a later one holds what it held
            // when the counters were read, or what a save of this run wrote whole (good). A good
            // older copy is the one the saves overwrite, as ever.
            const bool damaged = rank < loadedRank || files.fileCheck(file) == CheckedFileSet::FileCheck::damaged;
            if (!damaged) continue;
        }
        // Damaged: whatever its counter says. Every write goes through a temporary file put in
        // place by one rename, so a damaged copy is no save cut short but a fault of the medium,
        // and its counter is as damaged as the rest: "UPDATE=3" become "UPDATE=1" or "UPDATE=?"
        // may still hold the last save. It is kept aside and said before any save could reach
        // its name.
        note(file);
        if (!keepFileLocked(files.fileName(file))) files.protectFile(file);
        // Its counter orders nothing: kept or protected, it stands behind the loaded file.
        files.setCounter(file, loadedFile >= 0 ? files.counter(loadedFile) - 1 : 0);
        changed = true;
    }
    if (changed) files.sortByUpdate();
    return first;
}

bool keepDamagedSet(const wchar_t* const* names, int count)
{
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (names[i] == nullptr || !fileExists(names[i])) continue;
        any = true;
        keepDamagedFile(names[i]);
    }
    return any;
}

void noteDamagedFile(std::wstring_view name)
{
    if (name.empty()) return;
    std::lock_guard lock(gDamagedMutex);
    for (const DamagedFileNotice& n : gDamagedNotices)
        if (n.keptPath.empty() && sameName(n.path, name)) return;
    DamagedFileNotice notice;
    notice.path.assign(name);
    notice.text.assign(name);
    notice.text += L" damaged";
    try {
        gDamagedNotices.push_back(std::move(notice));
    } catch (const std::bad_alloc&) {
        // Out of memory: this notice is lost.
    }
}

std::vector<std::wstring> damagedFileNotices()
{
    std::lock_guard lock(gDamagedMutex);
    std::vector<std::wstring> out;
    out.reserve(gDamagedNotices.size());
    for (const DamagedFileNotice& n : gDamagedNotices) out.push_back(n.text);
    return out;
}

namespace {

// Marks one notice told (caller holds the lock).
void tellLocked(DamagedFileNotice& n)
{
    if (n.told) return;
    n.told = true;
    if (n.keptPath.empty()) return;
    // The mark: an empty file beside the kept copy, on the medium with its folder entry.
    std::wstring name = n.keptPath;
    name += L".told";
    host::File mark = host::File::open(name, host::Access::readWrite, host::Share::none,
                                       host::Disposition::createAlways);
    if (!mark) return;  // said again at the next start
    mark.sync();
    mark.close();
    host::syncFolder(unitFolderOf(n.path));
}

}  // namespace

void markDamagedFileNoticesTold(std::size_t first, std::size_t count)
{
    std::lock_guard lock(gDamagedMutex);
    for (std::size_t i = first; i - first < count && i < gDamagedNotices.size(); ++i) tellLocked(gDamagedNotices[i]);
}

void noteDamagedFileNoticesShown(std::size_t count, host::Tick now)
{
    std::lock_guard lock(gDamagedMutex);
    for (std::size_t i = 0; i < gDamagedNotices.size(); ++i) {
        DamagedFileNotice& n = gDamagedNotices[i];
        if (n.told) continue;
        if (i >= count) {
            n.shown = false;  // not on screen in this frame: the time up to the next frame is not counted
            continue;
        }
        if (n.shown) {
            const std::uint32_t since = host::ageMs(now, n.lastShown);
            if (since <= kDamagedNoticeFrameGapMs) n.shownMs += since;
        }
        n.shown = true;
        n.lastShown = now;
        if (n.shownMs >= kDamagedNoticeReadMs) tellLocked(n);
    }
}

bool damagedFileNoticeTold(std::size_t index)
{
    std::lock_guard lock(gDamagedMutex);
    return index < gDamagedNotices.size() && gDamagedNotices[index].told;
}

void clearDamagedFileNotices()
{
    std::lock_guard lock(gDamagedMutex);
    gDamagedNotices.clear();
}
