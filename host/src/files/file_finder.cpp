// Listing folders with wildcards.
#include "host/files.h"
#include "unit_path.h"

#include "host/options.h"

#include <dirent.h>

#include <algorithm>

namespace host {
namespace {

// "*" matches any run of bytes, "?" exactly one; letter case is ignored.
bool matches(std::string_view pattern, std::string_view name)
{
    using files_detail::foldByte;
    // `starP` holds the last '*' seen and `starN` the name position it began at; on a mismatch the
    // star takes one more byte and matching restarts just after it. Example, "a*c" against "abc":
    // 'a' matches, '*' sets starP=1 and starN=1, 'c' fails on 'b', so p=2 and n=2, then 'c'
    // matches and p ends at 3, the pattern's size.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' ||
                    foldByte(static_cast<unsigned char>(pattern[p])) == foldByte(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The volumes checked for a moved folder when the root is listed; store is not among them.
const Volume kMovable[] = {Volume::flash, Volume::card, Volume::usb};

}  // namespace

// A leaf without wildcards gives at most that one entry. Otherwise the parent folder is read,
// filtered with matches() and sorted. An empty result sets fileNotFound, which is distinct from
// pathNotFound for a missing parent.
std::vector<FileInfo> findFiles(std::wstring_view pattern)
{
    auto r = files_detail::resolve(pattern, true);
    if (!r) return {};
    // The root itself is never a match.
    if (r->isRoot) return setLastError(err::fileNotFound), std::vector<FileInfo>{};
    if (!hasWildcard(r->leaf)) {
        if (!r->exists) return setLastError(r->missingError()), std::vector<FileInfo>{};
        FileInfo info;
        // statInfo sets the last error when it fails.
        if (!files_detail::statInfo(r->host, files_detail::widen(r->leaf), info)) return {};
        setLastError(err::none);
        return {std::move(info)};
    }
    if (!r->parentExists) return setLastError(err::pathNotFound), std::vector<FileInfo>{};

    // Under matches(), "*.*" would need a '.', so it becomes "*" and names without a dot are
    // listed too.
    const std::string leaf = r->leaf == "*.*" ? std::string("*") : r->leaf;
    // At the root, a volume moved elsewhere by host option is listed from its own folder, and
    // hides a folder of the same name under fs/.
    std::vector<files_detail::ResolvedPath> moved;
    // Only a listing of the store volume's root can show moved volumes.
    if (r->parent == options().fsRoot() && r->volume == Volume::store) {
        for (Volume v : kMovable)
            if (auto m = files_detail::resolve(volumePath(v)); m && m->movedVolumeFolder) moved.push_back(*m);
    }
    std::vector<std::pair<std::string, FileInfo>> found;  // sort key, entry
    auto add = [&](const std::string& host, std::string_view name) {
        FileInfo info;
        if (files_detail::statInfo(host, files_detail::widen(name), info))
            found.emplace_back(files_detail::folded(name), std::move(info));
    };
    DIR* d = ::opendir(r->parent.c_str());
    if (!d) return setLastError(files_detail::errorFromErrno(errno)), std::vector<FileInfo>{};
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        // Temporary names are the partial copies made by copyFile, which are never listed.
        if (name == "." || name == ".." || files_detail::isTemporaryName(name) || !matches(leaf, name)) continue;
        // A folder under the root whose name equals a moved volume's name, ignoring case, stays
        // hidden; the moved folder appears instead.
        if (std::any_of(moved.begin(), moved.end(),
                        [&](const auto& m) { return files_detail::equalIgnoringCase(name, m.leaf); }))
            continue;
        add(r->parent + "/" + std::string(name), name);
    }
    ::closedir(d);
    // The moved folder is added only if it exists and its canonical name matches the pattern.
    for (const auto& m : moved)
        if (m.exists && matches(leaf, m.leaf)) add(m.host, m.leaf);
    // Names are ordered case-insensitively first, then by raw bytes, so names that differ only in
    // case still come out in a fixed order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });
    std::vector<FileInfo> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.second));
    setLastError(out.empty() ? err::fileNotFound : err::none);
    return out;
}

// The whole list is built here, and ok_ is true only when it is non-empty.
FileFinder::FileFinder(std::wstring_view pattern) : entries_(findFiles(pattern)), ok_(!entries_.empty()) {}

std::optional<FileInfo> FileFinder::next()
{
    // Past the end, each call returns nothing and sets noMoreFiles.
    if (pos_ >= entries_.size()) {
        setLastError(err::noMoreFiles);
        return std::nullopt;
    }
    setLastError(err::none);
    return entries_[pos_++];
}

}  // namespace host
