#include "base/persist/damaged_files.h"

#include "base/persist/checked_file_set.h"
#include "host/file.h"
#include "host/files.h"

#include <mutex>
#include <new>

namespace {

struct DamagedFileNotice {
    std::wstring path;  // the damaged file's unit path, as its set names it
    std::wstring text;
    bool kept = false;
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

std::wstring keptNotice(std::wstring_view path, bool kept)
{
    const std::wstring_view leaf = leafName(path);
    std::wstring text(leaf);
    text += L" damaged";
    if (kept) {
        text += L": kept as ";
        text.append(leaf);
        text += L".bad";
    }
    return text;
}

void addNotice(std::wstring_view path, bool kept)
{
    DamagedFileNotice notice;
    notice.path.assign(path);
    notice.kept = kept;
    notice.text = keptNotice(path, kept);
    try {
        gDamagedNotices.push_back(std::move(notice));
    } catch (const std::bad_alloc&) {
        // Out of memory: only the notice is lost (a kept copy is said again at the next start).
    }
}

// A kept copy of this file that the pilot has not been told of yet (caller holds the lock): one
// noted in this run, or one on the medium without its mark, which is then noted to be said again.
bool untoldKeptCopy(std::wstring_view path)
{
    if (!fileExists(damagedFileKeptName(path))) return false;  // nothing there to lose
    bool noted = false;
    for (const DamagedFileNotice& n : gDamagedNotices) {
        if (!n.kept || !sameName(n.path, path)) continue;
        if (!n.told) return true;
        noted = true;
    }
    if (noted || fileExists(damagedFileToldMarkName(path))) return false;  // told (in this run or before)
    addNotice(path, true);
    return true;
}

// Keeps one file aside (caller holds the lock).
bool keepFileLocked(std::wstring_view unitPath)
{
    bool kept = !untoldKeptCopy(unitPath);
    // The mark of the copy about to be replaced goes first: a power cut after it says the old copy
    // once more, never the new copy as told.
    const std::wstring mark = damagedFileToldMarkName(unitPath);
    if (kept && fileExists(mark)) kept = host::deleteFile(mark) && host::syncFolder(unitFolderOf(unitPath));
    kept = kept && host::replaceFile(unitPath, damagedFileKeptName(unitPath));
    addNotice(unitPath, kept);
    if (kept) host::syncFolder(unitFolderOf(unitPath));
    return kept;
}

}  // namespace

std::wstring damagedFileKeptName(std::wstring_view unitPath)
{
    std::wstring name(unitPath);
    name += L".bad";
    return name;
}

std::wstring damagedFileToldMarkName(std::wstring_view unitPath)
{
    std::wstring name(unitPath);
    name += L".bad.told";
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
        if (untoldKeptCopy(files.fileName(file))) note(file);

    const int loadedFile = loadedRank >= 0 ? files.fileAtRank(loadedRank) : -1;
    bool changed = false;
    for (int rank = 0; rank < count; ++rank) {
        const int file = files.fileAtRank(rank);
        if (file == loadedFile || !fileExists(files.fileName(file))) continue;
        // Left in place at an earlier load of this run, and said then: it stays as it is.
        if (files.fileProtected(file)) continue;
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
        if (!n.kept && sameName(n.path, name)) return;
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
    if (!n.kept) return;
    // The mark: an empty file beside the kept copy, on the medium with its folder entry.
    host::File mark = host::File::open(damagedFileToldMarkName(n.path), host::Access::readWrite, host::Share::none,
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
    for (std::size_t i = 0; i < count && i < gDamagedNotices.size(); ++i) {
        DamagedFileNotice& n = gDamagedNotices[i];
        if (n.told) continue;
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
