/*
 * Parses input scripts, lines of "at MS COMMAND ...", into steps sorted by time, and hands them
 * out as the caller's clock passes them. A Wait step halts the hand-out until the caller ends it;
 * the time spent waiting beyond its due time then shifts every later step by that much, so the
 * script keeps its spacing after the awaited label appears late. Helpers compare a shown key label
 * with a script's words, name a control and apply a step to the bezel.
 */
#include "host/input_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace host {
namespace {

// Largest time a script may give; a hold's release at MS plus T is therefore at most 2000000000
// ms.
constexpr std::uint64_t kMaxMs = 1000000000;
// load refuses a file once its text grows past this, 1 MiB.
constexpr std::size_t kMaxFileBytes = 1 << 20;

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<BezelControl> controlNamed(const std::string& w)
{
    static const struct {
        const char* name;
        BezelControl c;
    } kNames[] = {
        {"f1", BezelControl::Key1},   {"f2", BezelControl::Key2},   {"f3", BezelControl::Key3},
        {"f4", BezelControl::Key4},   {"f5", BezelControl::Key5},   {"key1", BezelControl::Key1},
        {"key2", BezelControl::Key2}, {"key3", BezelControl::Key3}, {"key4", BezelControl::Key4},
        {"key5", BezelControl::Key5}, {"knob1", BezelControl::Knob1}, {"left", BezelControl::Knob1},
        {"knob2", BezelControl::Knob2}, {"right", BezelControl::Knob2},
    };
    for (const auto& n : kNames)
        if (w == n.name) return n.c;
    return std::nullopt;
}

// Plain decimal digits only: "250" gives 250, while "", "+5", "-1", "12ms" and anything above
// kMaxMs are refused.
bool parseMs(const std::string& w, std::uint64_t& out)
{
    if (w.empty() || !std::isdigit(static_cast<unsigned char>(w[0]))) return false;
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && p == w.data() + w.size() && out <= kMaxMs;
}

// An optional sign, then 1 to 1000: "-3" gives -3, "3" and "+3" give 3; "0", "+", "-x" and "1001"
// are refused.
bool parseDetents(const std::string& w, int& out)
{
    std::string s = w;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    std::uint64_t n = 0;
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || p != s.data() + s.size() || n == 0 || n > 1000) return false;
    out = negative ? -static_cast<int>(n) : static_cast<int>(n);
    return true;
}

// Parses one line into steps; returns an empty string or what is wrong.
std::string parseLine(const std::string& raw, int lineNo, std::vector<ScriptStep>& out)
{
    // Everything from '#' on is a comment; tab and CR are the only control characters allowed, and
    // any byte from 0x80 up refuses the line.
    std::string text = raw.substr(0, raw.find('#'));
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (u < 0x20 && c != '\t' && c != '\r'))
            return "unexpected character (code " + std::to_string(u) + ")";
    }
    std::istringstream in(text);
    std::vector<std::string> w{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    if (w.empty()) return {};
    // Words are lowered before matching, so "AT 100 TAP F1" is accepted and a wait label is kept
    // in lower case.
    for (auto& s : w) s = lower(s);
    if (w[0] != "at") return "expected 'at MS COMMAND', found '" + w[0] + "'";
    ScriptStep step;
    step.line = lineNo;
    if (w.size() < 2 || !parseMs(w[1], step.atMs))
        return "expected a time in milliseconds (0 to " + std::to_string(kMaxMs) + ") after 'at'";
    if (w.size() < 3) return "missing command after the time";
    const std::string& cmd = w[2];
    // Checks that exactly n words follow the command, else returns its usage.
    auto wantArgs = [&](std::size_t n, const char* usage) -> std::string {
        if (w.size() != 3 + n) return std::string("usage: at MS ") + usage;
        return {};
    };
    auto control = [&](std::size_t i, bool knobOnly, BezelControl& c) -> std::string {
        const auto found = controlNamed(w[i]);
        if (!found || (knobOnly && !isKnob(*found)))
            return "unknown " + std::string(knobOnly ? "knob" : "control") + " '" + w[i] +
                   (knobOnly ? "' (knob1 | knob2 | left | right)" : "' (F1..F5, key1..key5, knob1, knob2, left, right)");
        c = *found;
        return {};
    };
    using K = ScriptStep::Kind;
    if (cmd == "tap" || cmd == "press" || cmd == "release") {
        if (auto e = wantArgs(1, (cmd + " CONTROL").c_str()); !e.empty()) return e;
        if (auto e = control(3, false, step.control); !e.empty()) return e;
        step.kind = cmd == "tap" ? K::Tap : cmd == "press" ? K::Press : K::Release;
        out.push_back(step);
    } else if (cmd == "hold") {
        if (auto e = wantArgs(2, "hold CONTROL T"); !e.empty()) return e;
        if (auto e = control(3, false, step.control); !e.empty()) return e;
        std::uint64_t t = 0;
        if (!parseMs(w[4], t)) return "bad hold time '" + w[4] + "'";
        step.kind = K::Press;
        out.push_back(step);
        step.kind = K::Release;
        step.atMs += t;
        out.push_back(step);
    } else if (cmd == "turn") {
        if (auto e = wantArgs(2, "turn KNOB N"); !e.empty()) return e;
        if (auto e = control(3, true, step.control); !e.empty()) return e;
        if (!parseDetents(w[4], step.detents)) return "bad detent count '" + w[4] + "' (+N or -N, 1 to 1000)";
        step.kind = K::Turn;
        out.push_back(step);
    } else if (cmd == "both") {
        if (auto e = wantArgs(1, "both T"); !e.empty()) return e;
        std::uint64_t t = 0;
        if (!parseMs(w[3], t)) return "bad hold time '" + w[3] + "'";
        step.kind = K::Press;
        step.control = BezelControl::Knob1;
        out.push_back(step);
        step.control = BezelControl::Knob2;
        out.push_back(step);
        step.atMs += t;
        step.kind = K::Release;
        out.push_back(step);
        step.control = BezelControl::Knob1;
        out.push_back(step);
    } else if (cmd == "wait") {
        // The label is every word after the key, joined by single spaces; "-" stands for a key
        // that shows nothing, as keyLabelMatches reads it.
        if (w.size() < 5) return "usage: at MS wait KEY LABEL (LABEL - for nothing shown)";
        if (auto e = control(3, false, step.control); !e.empty()) return e;
        step.kind = K::Wait;
        for (std::size_t i = 4; i < w.size(); ++i) step.label += (i > 4 ? " " : "") + w[i];
        out.push_back(step);
    } else if (cmd == "snapshot" || cmd == "close") {
        if (auto e = wantArgs(0, cmd.c_str()); !e.empty()) return e;
        step.kind = cmd == "snapshot" ? K::Snapshot : K::Close;
        out.push_back(step);
    } else {
        return "unknown command '" + cmd + "' (tap, press, release, hold, turn, both, snapshot, close, wait)";
    }
    return {};
}

}  // namespace

bool InputScript::parse(const std::string& text, const std::string& name, std::string& error)
{
    // The old steps and wait state go first, and new steps are kept only when every line parses,
    // so a failed parse leaves an empty script.
    steps_.clear();
    next_ = 0;
    shiftMs_ = 0;
    waiting_ = false;
    std::vector<ScriptStep> steps;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.size() > 1000) {
            error = name + " line " + std::to_string(lineNo) + ": line too long";
            return false;
        }
        if (auto e = parseLine(line, lineNo, steps); !e.empty()) {
            error = name + " line " + std::to_string(lineNo) + ": " + e;
            return false;
        }
    }
    // Stable, so steps with the same time keep their order in the file.
    std::stable_sort(steps.begin(), steps.end(), [](const ScriptStep& a, const ScriptStep& b) { return a.atMs < b.atMs; });
    steps_ = std::move(steps);
    return true;
}

bool InputScript::load(const std::string& path, std::string& error)
{
    steps_.clear();
    next_ = 0;
    shiftMs_ = 0;
    waiting_ = false;
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open input script " + path;
        return false;
    }
    std::string text;
    char buf[4096];
    // Reads 4096 bytes at a time; the gcount test keeps the last, partial read, and the size limit
    // is checked after each piece.
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(f.gcount()));
        if (text.size() > kMaxFileBytes) {
            error = "input script " + path + " is larger than 1 MiB";
            return false;
        }
    }
    if (f.bad()) {
        error = "cannot read input script " + path;
        return false;
    }
    return parse(text, path, error);
}

// Returns the steps now due, in order, with atMs already shifted. A due Wait step is not returned:
// it stays current, waiting_ is set, and nothing more comes out until endWait.
std::vector<ScriptStep> InputScript::takeDue(std::uint64_t elapsedMs)
{
    std::vector<ScriptStep> due;
    while (!waiting_ && next_ < steps_.size() && steps_[next_].atMs + shiftMs_ <= elapsedMs) {
        if (steps_[next_].kind == ScriptStep::Kind::Wait) {
            waiting_ = true;
            break;
        }
        due.push_back(steps_[next_]);
        due.back().atMs += shiftMs_;
        ++next_;
    }
    return due;
}

// next_ indexes the Wait step whenever waiting_ is set, so the pointer is valid until endWait or a
// new parse.
const ScriptStep* InputScript::waiting() const { return waiting_ ? &steps_[next_] : nullptr; }

void InputScript::endWait(std::uint64_t elapsedMs)
{
    if (!waiting_) return;
    const std::uint64_t due = steps_[next_].atMs + shiftMs_;
    // A wait due at 1000 (no shift yet) and ended at 1400 makes shiftMs_ 400, so a step written
    // for 1500 comes due at 1900; ending early adds nothing, and the shift never shrinks.
    if (elapsedMs > due) shiftMs_ += elapsedMs - due;
    waiting_ = false;
    ++next_;
}

std::uint64_t InputScript::lateMs(std::uint64_t elapsedMs) const
{
    if (!waiting_) return shiftMs_;
    const std::uint64_t due = steps_[next_].atMs + shiftMs_;
    // While a wait runs, its delay so far counts too: shift 400, wait due at 2400, asked at 2500
    // gives 500.
    return elapsedMs > due ? shiftMs_ + (elapsedMs - due) : shiftMs_;
}

bool InputScript::nextDue(std::uint64_t& atMs) const
{
    // False while waiting or once every step is handed out.
    if (waiting_ || next_ >= steps_.size()) return false;
    atMs = steps_[next_].atMs + shiftMs_;
    return true;
}

// Collapses each run of whitespace into one space, drops leading and trailing whitespace, lowers
// ASCII and turns any other character into '?': L"  Save\tAs " reads "save as", and "-" matches
// only a label with no visible character.
bool keyLabelMatches(const std::wstring& shown, const std::string& wanted)
{
    std::string words;
    bool space = true;  // no space before the first word
    for (wchar_t c : shown) {
        if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r') {
            space = true;
            continue;
        }
        if (space && !words.empty()) words += ' ';
        space = false;
        words += c < 0x80 ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '?';
    }
    return wanted == "-" ? words.empty() : words == wanted;
}

std::string controlName(BezelControl c)
{
    if (isKnob(c)) return c == BezelControl::Knob1 ? "knob1" : "knob2";
    std::string name(1, 'F');
    // Keys are named by their offset from Key1 plus one, so Key3 gives "F3".
    name += std::to_string(static_cast<int>(c) - static_cast<int>(BezelControl::Key1) + 1);
    return name;
}

void applyToBezel(const ScriptStep& step, Bezel& bezel)
{
    switch (step.kind) {
    case ScriptStep::Kind::Press: bezel.press(step.control); break;
    case ScriptStep::Kind::Release: bezel.release(step.control); break;
    case ScriptStep::Kind::Tap: bezel.tap(step.control); break;
    case ScriptStep::Kind::Turn: bezel.turn(step.control, step.detents); break;
    // Snapshot, Close and Wait leave the bezel alone; the caller acts on them.
    case ScriptStep::Kind::Snapshot:
    case ScriptStep::Kind::Close:
    case ScriptStep::Kind::Wait: break;
    }
}

}  // namespace host
