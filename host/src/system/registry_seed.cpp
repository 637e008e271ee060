/*
 * Parses seed text into a fresh key tree. A "[path]" line selects a key, creating it if needed;
 * "name = type:data" lines set values in the key selected last; blank lines and lines starting
 * with # or ; are skipped. The first error stops the parse with "line N: ..." and leaves root
 * untouched, and only a full parse replaces it. parseSeedFile reads at most 16 MiB before parsing.
 */
#include "registry_tree.h"

#include <charconv>
#include <fstream>

namespace host::registry::detail {
namespace {

constexpr std::size_t kMaxSeedBytes = 16u << 20;

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::wstring widen(std::string_view s)
{
    std::wstring w;
    w.reserve(s.size());
    // Each byte becomes the wchar_t of the same value; no multibyte decoding is done.
    for (char c : s) w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return w;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A decimal or 0x-hex number that fits 32 bits, nothing else on the field.
bool parseNumber32(std::string_view s, std::uint32_t& out)
{
    int base = 10;
    if (startsWith(s, "0x") || startsWith(s, "0X")) {
        base = 16;
        s.remove_prefix(2);
    }
    // "0x" alone is rejected. from_chars fails on a sign, on trailing text or on a value above 32
    // bits: "0x1F" gives 31, and "4294967296" fails.
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return ec == std::errc() && end == s.data() + s.size();
}

// "01,02,ff": one or two hex digits a byte; nothing at all is no bytes.
bool parseBytes(std::string_view s, std::vector<std::uint8_t>& out)
{
    s = trim(s);
    if (s.empty()) return true;
    for (;;) {
        const std::size_t comma = s.find(',');
        const std::string_view field = trim(s.substr(0, comma));
        unsigned value = 0;
        // Empty fields or fields of three or more digits are refused, so "1,,2" and a trailing
        // comma both fail.
        if (field.empty() || field.size() > 2) return false;
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
        if (ec != std::errc() || end != field.data() + field.size()) return false;
        out.push_back(static_cast<std::uint8_t>(value));
        if (comma == std::string_view::npos) return true;
        s.remove_prefix(comma + 1);
    }
}

// "type:data" into a value; returns "" or what is wrong.
std::string parseValue(std::string_view spec, RegistryValue& value)
{
    if (startsWith(spec, "sz:")) {
        // The data after the prefix is kept untrimmed at the start; only the whole spec was
        // trimmed.
        value = RegistryValue::fromString(widen(spec.substr(3)));
        return {};
    }
    if (startsWith(spec, "expand_sz:")) {
        value = RegistryValue::fromString(widen(spec.substr(10)));
        // Same encoding as sz, with only the type changed.
        value.type = RegistryType::ExpandString;
        return {};
    }
    if (startsWith(spec, "dword:")) {
        std::uint32_t n = 0;
        if (!parseNumber32(trim(spec.substr(6)), n)) return "not a 32-bit number";
        value = RegistryValue::fromNumber32(n);
        return {};
    }
    if (startsWith(spec, "hex:")) {
        std::vector<std::uint8_t> bytes;
        if (!parseBytes(spec.substr(4), bytes)) return "bad byte list";
        value = RegistryValue::fromBytes(RegistryType::Binary, std::move(bytes));
        return {};
    }
    if (startsWith(spec, "hex(")) {
        const std::size_t close = spec.find("):");
        std::uint32_t type = 0;
        // The number sits between "hex(" and "):", so "hex(7):00" gives type 7 with one zero byte.
        if (close == std::string_view::npos || !parseNumber32(spec.substr(4, close - 4), type))
            return "bad type number";
        std::vector<std::uint8_t> bytes;
        if (!parseBytes(spec.substr(close + 2), bytes)) return "bad byte list";
        value = RegistryValue::fromBytes(static_cast<RegistryType>(type), std::move(bytes));
        return {};
    }
    return "unknown value type (sz:, expand_sz:, dword:, hex:, hex(N):)";
}

}  // namespace

std::string parseSeed(std::string_view text, NodePtr& root)
{
    auto top = std::make_shared<RegistryKey::Node>();
    NodePtr current;
    std::size_t lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = trim(text.substr(0, nl));
        // A last line with no newline is still read.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        // Skipped lines are counted too, so line numbers match the file.
        const auto fail = [lineNo](const std::string& what) { return "line " + std::to_string(lineNo) + ": " + what; };

        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("a key line must end with ']'");
            // The path inside the brackets is trimmed: "[ Software\Foo ]" selects Software\Foo.
            const std::wstring path = widen(trim(line.substr(1, line.size() - 2)));
            if (splitPath(path).empty()) return fail("empty key path");
            current = find(top, path, true);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected 'name = type:value'");
        if (!current) return fail("a value before any [key] line");
        std::string_view name = trim(line.substr(0, eq));
        if (name.empty()) return fail("a value needs a name ('@' for the unnamed one)");
        // "@" stands for the unnamed value, stored under an empty name.
        if (name == "@") name = {};
        RegistryValue value;
        const std::string error = parseValue(trim(line.substr(eq + 1)), value);
        if (!error.empty()) return fail(error);
        // A repeated name in the same key, in any case, replaces the earlier value.
        setValue(*current, widen(name), std::move(value));
    }
    root = std::move(top);
    return {};
}

std::string parseSeedFile(const std::string& path, NodePtr& root)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return path + ": cannot be read";
    std::string text;
    char buf[8192];
    // The last, partial read fails but leaves gcount above 0, so its bytes are kept.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        // Reading stops as soon as the text grows past the limit.
        if (text.size() > kMaxSeedBytes) return path + ": larger than " + std::to_string(kMaxSeedBytes) + " bytes";
    }
    if (in.bad()) return path + ": cannot be read";
    const std::string error = parseSeed(text, root);
    // Parse errors get the file path in front.
    return error.empty() ? error : path + " " + error;
}

}  // namespace host::registry::detail
