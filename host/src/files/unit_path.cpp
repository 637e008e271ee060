/*
 * Turns a unit path, split on '\' or '/' and limited to Latin-1, into a host path under
 * options().fsRoot(). Each component is looked up case-insensitively, and the result records
 * whether the parent and the leaf exist. A first component naming a volume that a host option
 * places elsewhere continues from that volume's folder. Also supplies the byte case folding,
 * widening, errno mapping, temporary names and file information that the other files use.
 */
#include "unit_path.h"

#include "host/options.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace host::files_detail {
namespace {

struct VolumeName {
    Volume volume;
    const char* name;  // Latin-1, as the first component
};
constexpr VolumeName kVolumes[] = {
    {Volume::flash, "FlashFX Disk"},
    {Volume::card, "Storage Card"},
    {Volume::usb, "Hard Disk"},
};

// An empty result means the volume is not moved; store is never moved.
std::string movedFolder(Volume v)
{
    const auto& o = options();
    switch (v) {
    case Volume::flash: return o.flashDir;
    case Volume::card: return o.cardDir;
    case Volume::usb: return o.usbDir;
    case Volume::store: break;
    }
    return {};
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Control characters and <>:"| are always refused; '*' and '?' only where wildcards are not
// allowed. Separators never get here, since the path is already split.
bool badNameChar(wchar_t c, bool wildcardOk)
{
    if (c < 32) return true;
    switch (c) {
    case L'<': case L'>': case L':': case L'"': case L'|': return true;
    case L'*': case L'?': return !wildcardOk;
    default: return false;
    }
}

// The name in folder `dir` that matches `name` ignoring case: the exact name first, then the first
// case-insensitive match in byte order (a host folder may hold names that differ only in case).
// The folder is read with getdents64 into a buffer on the stack rather than through opendir, whose
// 32 KiB buffer is allocated and freed on every lookup of a missing name. When the exact name is
// there and is no link, *known gets its status (what a stat of it would say), else stays false.
std::optional<std::string> findInFolder(const std::string& dir, const std::string& name, struct stat& st, bool& known)
{
    // The fast path is an exact name found by lstat.
    known = false;
    if (::lstat((dir + "/" + name).c_str(), &st) == 0) {
        // A link leaves known false, so the caller stats it and follows the link.
        known = !S_ISLNK(st.st_mode);
        return name;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> best;
    alignas(8) char buffer[4096];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        // Zero means the end and a negative value an error; both stop the scan and return the best
        // match so far.
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
            // The offset moves on before any skip, so `continue` cannot loop forever on one entry.
            at += e->d_reclen;
            std::string_view n = e->d_name;
            if (n == "." || n == ".." || isTemporaryName(n)) continue;
            // The lowest match in byte order wins. For "readme", with both "Readme" and "README"
            // present, "README" is chosen.
            if (equalIgnoringCase(n, name) && (!best || n < *best)) best = std::string(n);
        }
    }
    ::close(fd);
    return best;
}

}  // namespace

// Lowers ASCII A–Z and Latin-1 bytes 0xC0–0xDE except 0xD7 by adding 32, so 'A' (0x41) becomes
// 0x61; all other bytes stay as they are.
unsigned char foldByte(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    return c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldByte(static_cast<unsigned char>(a[i])) != foldByte(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string folded(std::string_view s)
{
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(foldByte(static_cast<unsigned char>(c)));
    return out;
}

// Each byte becomes the wide character of the same value. The cast through unsigned char keeps a
// byte such as 0xE9 from sign-extending to a negative value.
std::wstring widen(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

// Any errno not listed becomes generalFailure. EEXIST maps to alreadyExists; copyFile maps it to
// fileExists itself.
std::uint32_t errorFromErrno(int e)
{
    switch (e) {
    case 0: return err::none;
    case ENOENT: return err::fileNotFound;
    case ENOTDIR: return err::pathNotFound;
    case EACCES: case EPERM: case EISDIR: case EROFS: case ETXTBSY: return err::accessDenied;
    case EBADF: return err::invalidHandle;
    case EMFILE: case ENFILE: return err::tooManyOpenFiles;
    case EEXIST: return err::alreadyExists;
    case ENOTEMPTY: return err::folderNotEmpty;
    case ENOSPC: case EDQUOT: case EFBIG: return err::diskFull;
    case ENAMETOOLONG: return err::nameTooLong;
    case EXDEV: return err::notSameDevice;
    case EINVAL: return err::invalidParameter;
    default: return err::generalFailure;
    }
}

namespace {
constexpr std::string_view kTempPrefix = ".rz-part-";
}

bool isTemporaryName(std::string_view name) { return name.starts_with(kTempPrefix); }

// The process id and a per-process counter keep names distinct across processes and across calls.
std::string temporaryName()
{
    static std::atomic<std::uint64_t> counter{0};
    return std::string(kTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

std::optional<ResolvedPath> resolve(std::wstring_view unitPath, bool wildcardLeaf)
{
    // The limit applies to the unit path as given, before "." and ".." are removed.
    if (unitPath.size() >= kMaxPath) {
        setLastError(err::nameTooLong);
        return std::nullopt;
    }
    // Split into components, resolving "." and ".." by name (never above "\").
    std::vector<std::wstring_view> parts;
    std::size_t i = 0;
    // `<=` lets the last part be read too. Example: "\a\..\b" gives the parts ["b"].
    while (i <= unitPath.size()) {
        std::size_t j = i;
        while (j < unitPath.size() && unitPath[j] != L'\\' && unitPath[j] != L'/') ++j;
        auto part = unitPath.substr(i, j - i);
        if (part == L"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::vector<std::string> names;
    bool leafWild = false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const bool last = k + 1 == parts.size();
        std::string n;
        for (wchar_t c : parts[k]) {
            // Characters above 255 are refused, since each name character is stored as one Latin-1
            // byte.
            if (c > 255 || badNameChar(c, wildcardLeaf && last)) {
                setLastError(err::invalidName);
                return std::nullopt;
            }
            // A wildcard can only come from the last part, since badNameChar refuses wildcards
            // everywhere else.
            if (c == L'*' || c == L'?') leafWild = true;
            n.push_back(static_cast<char>(c));
        }
        names.push_back(std::move(n));
    }

    ResolvedPath r;
    const std::string fsRoot = options().fsRoot();
    std::string cur = fsRoot;
    std::size_t first = 0;
    // An empty path, or one made only of separators, "." and "..", is the root.
    if (names.empty()) {
        r.isRoot = true;
        r.host = r.parent = fsRoot;
        r.exists = r.parentExists = isDirectory(fsRoot);
        setLastError(err::none);
        return r;
    }
    // A volume that is not moved stays under fsRoot, with r.volume set.
    for (const auto& v : kVolumes) {
        if (!equalIgnoringCase(names[0], v.name)) continue;
        r.volume = v.volume;
        r.isVolumeFolder = names.size() == 1;
        if (auto moved = movedFolder(v.volume); !moved.empty()) {
            r.movedVolumeFolder = r.isVolumeFolder;
            // The volume folder itself resolves to the moved folder, with fsRoot as its parent and
            // the canonical name as its leaf.
            if (r.isVolumeFolder) {
                r.host = moved;
                r.parent = fsRoot;
                r.leaf = v.name;
                r.callerLeaf = names[0];
                r.parentExists = isDirectory(fsRoot);
                r.exists = isDirectory(moved);
                setLastError(err::none);
                return r;
            }
            cur = moved;
            first = 1;
        }
        break;
    }

    // `existing` tracks whether `cur` is an existing folder.
    bool existing = isDirectory(cur);
    for (std::size_t k = first; k < names.size(); ++k) {
        const bool last = k + 1 == names.size();
        if (last) {
            r.parent = cur;
            r.parentExists = existing;
            r.callerLeaf = names[k];
        }
        std::string name = names[k];
        struct stat foundStatus {};
        bool statKnown = false;
        // A wildcard leaf is never looked up.
        if (existing && !(last && leafWild)) {
            if (auto found = findInFolder(cur, name, foundStatus, statKnown)) {
                name = *found;
                // A component in the middle must be a folder for the components after it to exist.
                if (!last) existing = statKnown ? S_ISDIR(foundStatus.st_mode) : isDirectory(cur + "/" + name);
            } else {
                existing = false;
                if (last) r.parentExists = true;
            }
        } else if (!last) {
            existing = false;
        }
        if (last) {
            r.leaf = name;
            // A wildcard leaf never counts as existing.
            r.exists = existing && !leafWild;
            if (r.exists && !statKnown) {
                struct stat st {};
                // A dangling link counts as missing.
                r.exists = ::stat((cur + "/" + name).c_str(), &st) == 0;
            }
        }
        // Components that are not found keep the caller's spelling.
        cur += "/" + name;
    }
    r.host = cur;
    setLastError(err::none);
    return r;
}

}  // namespace host::files_detail

namespace host::files_detail {

// Folders report size 0 and are never read-only; files are read-only only when no one has a write
// bit. The modification time keeps its nanoseconds.
bool statInfo(const std::string& hostPath, std::wstring name, FileInfo& out)
{
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0) {
        setLastError(errno == ENOENT ? err::fileNotFound : errorFromErrno(errno));
        return false;
    }
    out.name = std::move(name);
    out.directory = S_ISDIR(st.st_mode);
    out.readOnly = !out.directory && (st.st_mode & 0222) == 0;
    out.size = out.directory ? 0 : static_cast<std::uint64_t>(st.st_size);
    out.modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return true;
}

}  // namespace host::files_detail
