#include "base/persist/damaged_files.h"

#include "host/files.h"

#include <mutex>
#include <new>

namespace {

struct DamagedFileNotice {
    std::wstring path;  // the damaged file's unit path, as its set names it
    std::wstring text;
    bool kept = false;
    bool told = false;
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

// A kept copy of this file that the pilot has not been told of yet (caller holds the lock).
bool untoldKeptCopy(std::wstring_view path)
{
    for (const DamagedFileNotice& n : gDamagedNotices)
        if (n.kept && !n.told && sameName(n.path, path)) return true;
    return false;
}

}  // namespace

std::wstring damagedFileKeptName(std::wstring_view unitPath)
{
    std::wstring name(unitPath);
    name += L".bad";
    return name;
}

bool keepDamagedFile(std::wstring_view unitPath)
{
    std::lock_guard lock(gDamagedMutex);
    const bool kept = !untoldKeptCopy(unitPath) && host::replaceFile(unitPath, damagedFileKeptName(unitPath));
    const std::wstring_view leaf = leafName(unitPath);
    DamagedFileNotice notice;
    notice.path.assign(unitPath);
    notice.kept = kept;
    notice.text.assign(leaf);
    notice.text += L" damaged";
    if (kept) {
        notice.text += L": kept as ";
        notice.text.append(leaf);
        notice.text += L".bad";
    }
    try {
        gDamagedNotices.push_back(std::move(notice));
    } catch (const std::bad_alloc&) {
        // Out of memory: the file is kept all the same; only its notice is lost.
    }
    if (kept) {
        const std::size_t cut = unitPath.find_last_of(L"\\/");
        host::syncFolder(cut == std::wstring_view::npos || cut == 0 ? std::wstring_view(L"\\")
                                                                     : unitPath.substr(0, cut));
    }
    return kept;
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

void markDamagedFileNoticesTold(std::size_t count)
{
    std::lock_guard lock(gDamagedMutex);
    for (std::size_t i = 0; i < count && i < gDamagedNotices.size(); ++i) gDamagedNotices[i].told = true;
}

void clearDamagedFileNotices()
{
    std::lock_guard lock(gDamagedMutex);
    gDamagedNotices.clear();
}
