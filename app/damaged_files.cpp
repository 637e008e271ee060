/*
 * Keeps one list of damaged file names for the whole process, guarded by one mutex. Loaders add
 * names through noteDamagedFile, which drops empty names and any name already listed in another
 * letter case. The UI reads the list as "<name> damaged" lines. The Status page read marks every
 * entry said, so the not-yet-said query afterwards returns only names noted after that read.
 */
#include "app/damaged_files.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <new>

namespace {

struct DamagedFile {
    std::wstring name;
    bool saidOnStatusPage = false;
};

std::mutex gDamagedFilesMutex;
std::vector<DamagedFile> gDamagedFiles;

// Lowers each character with towlower before comparing, so "A.DAT" and "a.dat" match; names of
// different lengths never match.
bool sameFileName(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

std::wstring damagedLine(const DamagedFile& f) { return f.name + L" damaged"; }

}  // namespace

void noteDamagedFile(const std::wstring& name)
{
    if (name.empty()) return;
    std::lock_guard lock(gDamagedFilesMutex);
    for (const DamagedFile& f : gDamagedFiles)
        if (sameFileName(f.name, name)) return;
    // A failed append leaves the list as it was, and the lock guard still releases the mutex.
    try {
        gDamagedFiles.push_back(DamagedFile{name});
    } catch (const std::bad_alloc&) {
        // Out of memory: this notice is lost.
    }
}

std::vector<std::wstring> damagedFileLinesForStatusPage()
{
    std::vector<std::wstring> lines;
    std::lock_guard lock(gDamagedFilesMutex);
    for (DamagedFile& f : gDamagedFiles) {
        f.saidOnStatusPage = true;
        lines.push_back(damagedLine(f));
    }
    return lines;
}

std::vector<std::wstring> damagedFileLinesNotYetSaid()
{
    std::vector<std::wstring> lines;
    std::lock_guard lock(gDamagedFilesMutex);
    for (const DamagedFile& f : gDamagedFiles)
        if (!f.saidOnStatusPage) lines.push_back(damagedLine(f));
    return lines;
}

void forgetDamagedFiles()
{
    std::lock_guard lock(gDamagedFilesMutex);
    gDamagedFiles.clear();
}
