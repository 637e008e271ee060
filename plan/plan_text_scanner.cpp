/*
 * Parses plan text one character at a time through a constant state table. feed hands each byte to
 * step, which takes the first matching transition in the current state's row, moves to its state
 * and runs its action through act. The actions gather either a plan number or a waypoint's
 * identifier, latitude and longitude in the scanner's fields. emit hands a finished record to the
 * RouteImportTarget and resets the record kind. finish must follow the last feed so that a record
 * cut off by the end of the file is still handed on; importPlanText drives all of this over a host
 * file in 4096-byte chunks.
 */
#include "plan/plan_text_scanner.h"

#include "host/file.h"
#include "plan/route_import_sink.h"

#include <array>

namespace {

using A = PlanTextScanner;

// What a transition matches.
enum class Match : std::uint8_t {
    Chars,    // one of the listed characters
    Blank,    // space or 0x09 to 0x0D
    LineEnd,  // 0x0A or 0x0D
    Digit,
    Other,    // anything (the default transition; always last)
};

// A transition with next 0, no action and Match::Other is the end-of-row marker that step stops
// at, so no real transition may have that shape.
struct Transition {
    Match match;
    const char* chars;  // for Match::Chars
    std::uint8_t next;
    PlanTextScanner::Action action;
};

// The line-skipping state is the last row of the table.
constexpr int kSkipState = 38;
// Rows shorter than this are padded with end() entries.
constexpr std::size_t kMaxTransitions = 4;
using Row = std::array<Transition, kMaxTransitions>;

// skip() matches any character, so the entries after it in a row are never tried.
constexpr Transition skip() { return {Match::Other, nullptr, kSkipState, A::kSkipLine}; }
constexpr Transition end() { return {Match::Other, nullptr, 0, A::kNoAction}; }

// One row per state, transitions tried in order. State 0 is the error state (never reached).
constexpr std::array<Row, 39> kTable = [] {
    std::array<Row, 39> t{};
    auto blankTo = [](int s, A::Action a = A::kNoAction) { return Transition{Match::Blank, nullptr, static_cast<std::uint8_t>(s), a}; };
    auto digitTo = [](int s, A::Action a) { return Transition{Match::Digit, nullptr, static_cast<std::uint8_t>(s), a}; };
    auto charsTo = [](const char* c, int s, A::Action a = A::kNoAction) { return Transition{Match::Chars, c, static_cast<std::uint8_t>(s), a}; };
    auto otherTo = [](int s, A::Action a = A::kNoAction) { return Transition{Match::Other, nullptr, static_cast<std::uint8_t>(s), a}; };
    auto lineEndTo = [](int s, A::Action a) { return Transition{Match::LineEnd, nullptr, static_cast<std::uint8_t>(s), a}; };

    // Example: "FPL 12\n" runs 1 -F-> 2 -P-> 3 -L-> 4 (kind plan) -blank-> 5 -'1'-> 6 (number 1)
    // -'2'-> 6 (number 12) -line end-> 1, and that line end calls beginPlan(12).
    t[1] = {blankTo(1), charsTo("F", 2, A::kKindNone), skip(), end()};
    t[2] = {charsTo("P", 3), charsTo("W", 8), skip(), end()};
    t[3] = {charsTo("L", 4, A::kKindPlan), skip(), end(), end()};
    t[4] = {blankTo(5), skip(), end(), end()};
    t[5] = {blankTo(5), digitTo(6, A::kNumberFirst), skip(), end()};
    // The line-end entry comes before the others, so a line end here closes the record. Any other
    // text after the number passes to state 7 and is ignored up to the line end.
    t[6] = {lineEndTo(1, A::kEmit), digitTo(6, A::kNumberDigit), otherTo(7), end()};
    t[7] = {lineEndTo(1, A::kEmit), otherTo(7), end(), end()};
    t[8] = {charsTo("P", 9, A::kKindWaypoint), skip(), end(), end()};
    t[9] = {blankTo(10), skip(), end(), end()};
    // The two fields before the identifier are one character each: states 11 and 13 accept only a
    // blank after that single character.
    t[10] = {blankTo(10), otherTo(11), end(), end()};
    t[11] = {blankTo(12), skip(), end(), end()};
    t[12] = {blankTo(12), otherTo(13), end(), end()};
    t[13] = {blankTo(14), skip(), end(), end()};
    t[14] = {blankTo(14), otherTo(15, A::kIdentStart), end(), end()};
    // The identifier runs up to the next blank; act drops any characters past kMaxIdentifier.
    t[15] = {blankTo(16, A::kIdentEnd), otherTo(15, A::kIdentAppend), end(), end()};
    t[16] = {blankTo(16), charsTo("NS", 17, A::kLatitudeSign), skip(), end()};
    t[17] = {blankTo(18), skip(), end(), end()};
    t[18] = {blankTo(18), digitTo(19, A::kStartDegrees), skip(), end()};
    // After the first degree digit, a blank starts separate minutes (state 20). Three or more
    // digits followed by a point (state 37) are read as degrees and minutes run together.
    t[19] = {blankTo(20), digitTo(36, A::kDegreesDigit), skip(), end()};
    t[36] = {blankTo(20), digitTo(37, A::kDegreesDigit), skip(), end()};
    // Example: "N 4727.5" collects combined 4727. The point splits it into 47 degrees and 27
    // minutes, and the fraction digit makes minutes 275 over divisor 10, so the latitude is 47 +
    // 27.5/60 ≈ 47.458.
    t[37] = {blankTo(20), charsTo(".", 22, A::kSplitCombined), digitTo(37, A::kDegreesDigit), skip()};
    // Example: "N 47 27.50" gives degrees 47 and minutes 2750 over divisor 100, so the latitude is
    // 47 + 27.5/60 as well. Minutes always need a point and at least one fraction digit.
    t[20] = {blankTo(20), digitTo(21, A::kMinutesDigit), skip(), end()};
    t[21] = {charsTo(".", 22), digitTo(21, A::kMinutesDigit), skip(), end()};
    t[22] = {digitTo(23, A::kFractionDigit), skip(), end(), end()};
    // The latitude value is computed only at the blank that follows its fraction.
    t[23] = {blankTo(24, A::kLatitudeValue), digitTo(23, A::kFractionDigit), skip(), end()};
    t[24] = {blankTo(24), charsTo("EW", 25, A::kLongitudeSign), skip(), end()};
    t[25] = {blankTo(26), skip(), end(), end()};
    t[26] = {blankTo(26), digitTo(27, A::kStartDegrees), skip(), end()};
    t[27] = {blankTo(28), digitTo(34, A::kDegreesDigit), skip(), end()};
    t[34] = {blankTo(28), digitTo(35, A::kDegreesDigit), skip(), end()};
    t[35] = {blankTo(28), charsTo(".", 30, A::kSplitCombined), digitTo(35, A::kDegreesDigit), skip()};
    t[28] = {blankTo(28), digitTo(29, A::kMinutesDigit), skip(), end()};
    t[29] = {charsTo(".", 30), digitTo(29, A::kMinutesDigit), skip(), end()};
    t[30] = {digitTo(31, A::kFractionDigit), skip(), end(), end()};
    // A line end right after the last fraction digit closes the record at once. A blank other than
    // a line end leads to state 32, where trailing blanks are allowed. Other text goes to state 7
    // with the longitude already set.
    t[31] = {lineEndTo(1, A::kLongitudeEmit), charsTo("\t\v\f ", 32, A::kLongitudeValue),
             digitTo(31, A::kFractionDigitLongitude), otherTo(7, A::kLongitudeValue)};
    t[32] = {lineEndTo(1, A::kEmit), blankTo(32), otherTo(7), end()};
    t[kSkipState] = {lineEndTo(1, A::kNoAction), otherTo(kSkipState), end(), end()};
    return t;
}();

// The range 0x09 to 0x0D includes line feed and carriage return, so a blank transition also
// carries a field across lines.
bool isBlank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool matches(const Transition& t, char c)
{
    switch (t.match) {
    case Match::Blank: return isBlank(c);
    case Match::LineEnd: return isLineEnd(c);
    case Match::Digit: return isDigit(c);
    case Match::Other: return true;
    case Match::Chars:
        for (const char* p = t.chars; *p; ++p)
            if (*p == c) return true;
        return false;
    }
    return false;
}

// Appends a digit to value while it holds fewer than kMaxDigits digits; true when it did.
bool appendDigit(std::uint32_t& value, int& digits, char c)
{
    // Once nine digits are held, further digits are dropped. 999,999,999 fits in a uint32_t, so
    // value * 10 + digit never overflows.
    if (digits >= PlanTextScanner::kMaxDigits) return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    ++digits;
    return true;
}

}  // namespace

void PlanTextScanner::feed(const char* data, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) step(data[i]);
}

void PlanTextScanner::step(char c)
{
    const Row& row = kTable[static_cast<std::size_t>(state_)];
    for (const Transition& t : row) {
        // Padding entries end the row; the transitions after them are never tried.
        if (t.next == 0 && t.action == kNoAction && t.match == Match::Other) break;  // end of row
        if (!matches(t, c)) continue;
        state_ = t.next;
        act(t.action, c);
        return;
    }
    // Reached only for a row without a catch-all entry; the character is treated as the start of a
    // line to skip.
    state_ = kSkipState;
    act(kSkipLine, c);
}

double PlanTextScanner::value() const
{
    // Example: degrees 47, minutes 2750, divisor 100 gives (47 + 27.5/60) * sign.
    const double minutes = static_cast<double>(minutes_) / static_cast<double>(divisor_);
    return (static_cast<double>(degrees_) + minutes / 60.0) * sign_;
}

void PlanTextScanner::emit()
{
    if (kind_ == kPlan) {
        target_.beginPlan(static_cast<int>(number_));
    } else if (kind_ == kWaypoint) {
        // A waypoint outside the accepted range is dropped without notice, while a plan record is
        // always handed on.
        if (importPositionInRange(lat_, lon_)) {
            ImportedWaypoint w;
            w.name = ident_;
            w.lat = static_cast<float>(lat_);
            w.lon = static_cast<float>(lon_);
            target_.addWaypoint(w);
        }
    }
    // Clearing the kind keeps one record from being handed on twice.
    kind_ = kNone;
}

void PlanTextScanner::act(Action a, char c)
{
    switch (a) {
    case kNoAction: break;
    case kKindNone: kind_ = kNone; break;
    case kKindPlan: kind_ = kPlan; break;
    case kKindWaypoint: kind_ = kWaypoint; break;
    case kNumberFirst:
        number_ = 0;
        numberDigits_ = 0;
        appendDigit(number_, numberDigits_, c);
        break;
    case kNumberDigit: appendDigit(number_, numberDigits_, c); break;
    case kEmit: emit(); break;
    case kSkipLine:
        // The rest of the line is ignored; a line end that broke the record off is that line's end.
        kind_ = kNone;
        if (isLineEnd(c)) state_ = 1;
        break;
    case kIdentStart:
        ident_[0] = c;
        identLength_ = 1;
        ident_[1] = '\0';
        break;
    case kIdentAppend:
        // Characters past kMaxIdentifier are dropped, and the buffer stays terminated.
        if (identLength_ < kMaxIdentifier) {
            ident_[identLength_++] = c;
            ident_[identLength_] = '\0';
        }
        break;
    case kIdentEnd: ident_[identLength_] = '\0'; break;
    case kLatitudeSign:
    case kLongitudeSign: sign_ = (c == 'S' || c == 'W') ? -1 : 1; break;
    case kStartDegrees:
        // Each coordinate restarts every part, so the latitude's minutes and divisor never leak
        // into the longitude.
        degrees_ = combined_ = 0;
        degreesDigits_ = combinedDigits_ = 0;
        appendDigit(degrees_, degreesDigits_, c);
        // combined gathers the same digits, in case a point later shows them to be degrees and
        // minutes together.
        appendDigit(combined_, combinedDigits_, c);
        minutes_ = 0;
        minutesDigits_ = 0;
        divisor_ = 1;
        break;
    case kDegreesDigit:
        appendDigit(degrees_, degreesDigits_, c);
        appendDigit(combined_, combinedDigits_, c);
        break;
    case kSplitCombined:
        // Example: combined 4727 splits into degrees 47 and minutes 27. Setting minutesDigits_ to
        // 2 leaves seven digits for the fraction.
        degrees_ = combined_ / 100;
        minutes_ = combined_ % 100;
        minutesDigits_ = 2;
        break;
    case kMinutesDigit: appendDigit(minutes_, minutesDigits_, c); break;
    case kFractionDigit:
        // The divisor grows only when a digit was actually appended, so a dropped digit leaves the
        // value unchanged. The divisor stays at or below 10^8 because at least one minute digit
        // comes first.
        if (appendDigit(minutes_, minutesDigits_, c)) divisor_ *= 10;
        break;
    case kLatitudeValue: lat_ = value(); break;
    case kLongitudeValue: lon_ = value(); break;
    case kLongitudeEmit:
        lon_ = value();
        emit();
        break;
    case kFractionDigitLongitude:
        // The longitude is kept current on every later digit, because a line end may close the
        // record right after any of them.
        if (appendDigit(minutes_, minutesDigits_, c)) divisor_ *= 10;
        lon_ = value();
        break;
    }
}

void PlanTextScanner::finish()
{
    switch (state_) {
    // The first fraction digit came in through kFractionDigit, which does not update lon_, so the
    // longitude is computed again here.
    case 31: lon_ = value(); [[fallthrough]];
    case 6:
    case 7:
    case 32: emit(); break;
    default: break;
    }
    // Resetting the state and kind lets the same scanner take another file.
    state_ = 1;
    kind_ = kNone;
}

void importPlanText(host::File& file, RouteImportTarget& target)
{
    PlanTextScanner scanner(target);
    char chunk[4096];
    for (;;) {
        const host::IoResult r = file.read(chunk, sizeof chunk);
        // A read error ends the loop the same way as end of file, and the data read so far is
        // still passed through finish.
        if (!r || r.bytes == 0) break;
        scanner.feed(chunk, r.bytes);
    }
    scanner.finish();
}

void importPlanTextFile(RouteImportSink& sink)
{
    // Any exception is caught and dropped; records handed to the sink before it stay there.
    try {
        importPlanText(sink.file, sink);
    } catch (...) {
    }
}
