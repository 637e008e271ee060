/*
 * Keeps an in-memory key tree with case-insensitive names under one root guarded by gTreeMutex,
 * seeded from a seed file on first machine-level access. A RegistryKey holds a shared node, so
 * keys stay usable after clear or a reload replaces the root. Values are a type plus bytes;
 * strings are stored as little-endian 16-bit units ending in a zero unit. Opens and value reads
 * are recorded with an "HKLM" path, and recording happens after the lock is dropped.
 */
#include "host/options.h"
#include "host/record.h"
#include "host/system.h"
#include "registry_tree.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace host {

using registry::detail::NodePtr;

namespace {

std::mutex gTreeMutex;
NodePtr gRoot;  // made (and seeded) on first use

NodePtr newRoot() { return std::make_shared<RegistryKey::Node>(); }

// Seeds the tree from the seed file on first use (not after clear or a loaded seed).
void ensureSeeded()
{
    {
        std::lock_guard<std::mutex> lock(gTreeMutex);
        // The seed is parsed without holding the lock; the second check below keeps the tree of
        // any thread that got there first and drops this parse.
        if (gRoot) return;
    }
    const HostOptions& opts = options();
    std::string path = opts.registryFile;
    if (path.empty()) {
        // The fallback file is tried only when no seed file is configured and it exists as a
        // regular file; otherwise the tree starts empty.
        const std::string fallback = opts.hostDir() + "/registry.ini";
        std::error_code ec;
        if (std::filesystem::is_regular_file(fallback, ec)) path = fallback;
    }
    NodePtr parsed;
    std::string error;
    if (!path.empty()) error = registry::detail::parseSeedFile(path, parsed);
    {
        std::lock_guard<std::mutex> lock(gTreeMutex);
        if (gRoot) return;
        // A failed parse leaves parsed null, so the tree starts empty and the error is recorded.
        gRoot = parsed ? parsed : newRoot();
    }
    if (!error.empty()) record("registry", "seed refused: " + error);
}

// The top of the tree. Callers hold gTreeMutex.
const NodePtr& root()
{
    // Creates an empty root if there is none, without seeding.
    if (!gRoot) gRoot = newRoot();
    return gRoot;
}

wchar_t fold(wchar_t c)
{
    // A to Z, and 0xC0 to 0xDE apart from 0xD7, fold by adding 0x20; everything else compares as
    // is.
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<wchar_t>(c + 0x20);
    return c;
}

std::wstring pathOf(const NodePtr& node)
{
    std::vector<std::wstring> names;
    for (NodePtr n = node; n; n = n->parent.lock())
        if (!n->parent.expired()) names.push_back(n->name);  // the top has no name
    std::wstring path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += L'\\';
        path += *it;
    }
    return path;
}

std::string describe(const NodePtr& node, std::wstring_view sub = {})
{
    // For example, "HKLM\Software\Foo" with sub "Bar" gives "HKLM\Software\Foo\Bar".
    std::string s = "HKLM";
    const std::wstring p = pathOf(node);
    // Appended piece by piece: GCC 12 at -O3 warns falsely on "\\" + std::string&&.
    if (!p.empty()) {
        s += '\\';
        s += registry::detail::narrow(p);
    }
    if (!sub.empty()) {
        s += '\\';
        s += registry::detail::narrow(sub);
    }
    return s;
}

}  // namespace

namespace registry::detail {

bool sameName(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::vector<std::wstring_view> splitPath(std::wstring_view path)
{
    std::vector<std::wstring_view> parts;
    std::size_t start = 0;
    // The <= lets the piece after the last backslash be taken, and empty pieces are dropped:
    // "\a\\b\" splits to a and b. The views point into path.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(L'\\', start), path.size());
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

NodePtr find(const NodePtr& node, std::wstring_view path, bool create)
{
    NodePtr n = node;
    for (std::wstring_view name : splitPath(path)) {
        NodePtr next;
        // A linear search that takes the first case-insensitive match.
        for (const NodePtr& s : n->subkeys)
            if (sameName(s->name, name)) {
                next = s;
                break;
            }
        if (!next) {
            // Without create, the first missing step returns null; an empty path returns node
            // itself.
            if (!create) return nullptr;
            next = std::make_shared<RegistryKey::Node>();
            next->name = std::wstring(name);
            // Parents own their subkeys, while the link back to the parent is weak.
            next->parent = n;
            n->subkeys.push_back(next);
        }
        n = std::move(next);
    }
    return n;
}

void setValue(RegistryKey::Node& node, std::wstring_view name, RegistryValue value)
{
    // An existing value is replaced under its first spelling; a new name is appended.
    for (auto& [n, v] : node.values)
        if (sameName(n, name)) {
            v = std::move(value);
            return;
        }
    node.values.emplace_back(std::wstring(name), std::move(value));
}

std::string narrow(std::wstring_view s)
{
    std::string out;
    out.reserve(s.size());
    // Characters above 0xFF become '?'.
    for (wchar_t c : s) out.push_back(c >= 0 && c <= 0xFF ? static_cast<char>(static_cast<unsigned char>(c)) : '?');
    return out;
}

}  // namespace registry::detail

// ---- values ----

RegistryValue RegistryValue::fromString(std::wstring_view text)
{
    RegistryValue v;
    v.type = RegistryType::String;
    v.bytes.reserve((text.size() + 1) * 2);
    for (wchar_t c : text) {
        // Units above 16 bits become 0xFFFD, low byte first: L"A" gives 41 00 then the 00 00
        // terminator.
        const auto u = static_cast<std::uint32_t>(c) > 0xFFFF ? 0xFFFDu : static_cast<std::uint32_t>(c);
        v.bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        v.bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    v.bytes.push_back(0);
    v.bytes.push_back(0);
    return v;
}

RegistryValue RegistryValue::fromNumber32(std::uint32_t number)
{
    RegistryValue v;
    v.type = RegistryType::Number32;
    for (int i = 0; i < 4; ++i) v.bytes.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    return v;
}

RegistryValue RegistryValue::fromBytes(RegistryType type, std::vector<std::uint8_t> bytes)
{
    RegistryValue v;
    v.type = type;
    v.bytes = std::move(bytes);
    return v;
}

std::optional<std::wstring> RegistryValue::text() const
{
    if (type != RegistryType::String && type != RegistryType::ExpandString) return std::nullopt;
    std::wstring s;
    // Reads pairs until a zero unit; an odd trailing byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto c = static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

std::optional<std::uint32_t> RegistryValue::number() const
{
    // Needs exactly four bytes, low byte first: 78 56 34 12 gives 0x12345678.
    if (type != RegistryType::Number32 || bytes.size() != 4) return std::nullopt;
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// ---- keys ----

std::optional<RegistryKey> RegistryKey::openMachine(std::wstring_view path)
{
    ensureSeeded();
    NodePtr found, top;
    {
        std::lock_guard<std::mutex> lock(gTreeMutex);
        top = root();
        found = registry::detail::find(top, path, false);
    }
    record("registry", "open " + describe(top, path) + (found ? "" : ": not found"));
    if (!found) return std::nullopt;
    return RegistryKey(std::move(found));
}

std::optional<RegistryKey> RegistryKey::open(std::wstring_view path) const
{
    NodePtr found;
    {
        std::lock_guard<std::mutex> lock(gTreeMutex);
        found = registry::detail::find(node_, path, false);
    }
    record("registry", "open " + describe(node_, path) + (found ? "" : ": not found"));
    if (!found) return std::nullopt;
    return RegistryKey(std::move(found));
}

std::optional<std::wstring> RegistryKey::subkeyName(std::uint32_t index) const
{
    std::lock_guard<std::mutex> lock(gTreeMutex);
    // Indexes follow the order in which subkeys were created, so counting up from 0 lists them
    // all.
    if (index >= node_->subkeys.size()) return std::nullopt;
    return node_->subkeys[index]->name;
}

std::optional<RegistryValue> RegistryKey::value(std::wstring_view name) const
{
    std::optional<RegistryValue> found;
    {
        std::lock_guard<std::mutex> lock(gTreeMutex);
        for (const auto& [n, v] : node_->values)
            if (registry::detail::sameName(n, name)) {
                // The value is copied under the lock, so the caller owns its copy.
                found = v;
                break;
            }
    }
    std::string line = "read " + describe(node_) + " value \"" + registry::detail::narrow(name) + "\"";
    if (found) line += ": type " + std::to_string(static_cast<std::uint32_t>(found->type)) + ", " +
                       std::to_string(found->bytes.size()) + " bytes";
    else line += ": not found";
    record("registry", line);
    return found;
}

std::wstring RegistryKey::path() const
{
    std::lock_guard<std::mutex> lock(gTreeMutex);
    return pathOf(node_);
}

RegistryKey RegistryKey::createMachine(std::wstring_view path)
{
    ensureSeeded();
    std::lock_guard<std::mutex> lock(gTreeMutex);
    // Always returns a key, creating any missing steps of path.
    return RegistryKey(registry::detail::find(root(), path, true));
}

RegistryKey RegistryKey::create(std::wstring_view path)
{
    std::lock_guard<std::mutex> lock(gTreeMutex);
    return RegistryKey(registry::detail::find(node_, path, true));
}

void RegistryKey::setValue(std::wstring_view name, RegistryValue value)
{
    std::lock_guard<std::mutex> lock(gTreeMutex);
    registry::detail::setValue(*node_, name, std::move(value));
}

// ---- the whole tree ----

namespace registry {

void clear()
{
    std::lock_guard<std::mutex> lock(gTreeMutex);
    // An empty root rather than a null one, so the seed file is not read again; existing keys keep
    // the old nodes alive, cut off from the tree.
    gRoot = newRoot();
}

namespace {
std::string putInForce(std::string error, NodePtr parsed)
{
    // On a parse error the current tree stays in force.
    if (!error.empty()) {
        record("registry", "seed refused: " + error);
        return error;
    }
    std::lock_guard<std::mutex> lock(gTreeMutex);
    gRoot = std::move(parsed);
    return {};
}
}  // namespace

void reseed()
{
    std::lock_guard<std::mutex> lock(gTreeMutex);
    // A null root makes the next machine-level access read the seed file again.
    gRoot.reset();
}

std::string loadSeedText(std::string_view text)
{
    NodePtr parsed;
    std::string error = detail::parseSeed(text, parsed);
    return putInForce(std::move(error), std::move(parsed));
}

std::string loadSeedFile(const std::string& path)
{
    NodePtr parsed;
    std::string error = detail::parseSeedFile(path, parsed);
    return putInForce(std::move(error), std::move(parsed));
}

}  // namespace registry
}  // namespace host
