#include "io/co_sentence_parser.h"

namespace {

constexpr char kPrefix[] = "$PCOG452";
constexpr std::uint8_t kPrefixLength = sizeof kPrefix - 1;
// An 'H' starts a unit record while at most this many prefix characters are matched.
constexpr std::uint8_t kUnitAfterAtMost = 5;

// Body layouts, one character per position after the type's space (after the 'H' for a unit
// record):
//   'F' a flag field ('0' or '1')        'd' the first digit of a number field
//   'D' a further digit of that field    'S' a sign ('+' or '-') starting a number field
//   'A' the altitude's first character: '-' (negative, four digits follow) or its first digit
//   anything else: exactly that character.
constexpr const char* kLayouts[] = {
    "FFdDD\r\n",                            // CO
    "FADDDD\r\n",                           // CP
    "SDDDSDDD\r\n",                         // CT
    "dDD dDDDDD\r\n",                       // SN
    "d.dD\r\n",                             // SW
    "d FFFFFdDDdDDdDDdDDdDDdDDdDDdDDD\r\n",  // unit record
};

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

void CoSentenceParser::startBody(CoSentenceKind kind)
{
    state_ = State::Body;
    kind_ = kind;
    layout_ = kLayouts[static_cast<int>(kind)];
    position_ = 0;
    fieldCount_ = 0;
}

void CoSentenceParser::newField(std::int32_t value, bool negative)
{
    // The layouts hold at most kMaxBodyFields fields; the check keeps a wrong table from writing
    // past the end.
    if (fieldCount_ >= kMaxBodyFields) {
        state_ = State::Idle;
        return;
    }
    fields_[fieldCount_] = value;
    negative_[fieldCount_] = negative;
    ++fieldCount_;
}

bool CoSentenceParser::push(std::uint8_t c)
{
    if (c == '$') {
        state_ = State::Prefix;
        matched_ = 1;
        return false;
    }
    switch (state_) {
    case State::Idle:
        if (c == 'H') startBody(CoSentenceKind::Unit);
        return false;
    case State::Prefix:
        if (c == static_cast<std::uint8_t>(kPrefix[matched_])) {
            if (++matched_ == kPrefixLength) state_ = State::Type;
        } else if (c == 'H' && matched_ <= kUnitAfterAtMost) {
            startBody(CoSentenceKind::Unit);
        } else {
            state_ = State::Idle;
        }
        return false;
    case State::Type:
        if (c == 'C' || c == 'S') {
            typeFirst_ = c;
            state_ = State::TypeSecond;
        } else {
            state_ = State::Idle;
        }
        return false;
    case State::TypeSecond:
        state_ = State::TypeSpace;
        if (typeFirst_ == 'C' && c == 'O') {
            kind_ = CoSentenceKind::Co;
        } else if (typeFirst_ == 'C' && c == 'P') {
            kind_ = CoSentenceKind::Cp;
        } else if (typeFirst_ == 'C' && c == 'T') {
            kind_ = CoSentenceKind::Ct;
        } else if (typeFirst_ == 'S' && c == 'N') {
            kind_ = CoSentenceKind::Sn;
        } else if (typeFirst_ == 'S' && c == 'W') {
            kind_ = CoSentenceKind::Sw;
        } else {
            state_ = State::Idle;
        }
        return false;
    case State::TypeSpace:
        if (c == ' ') {
            startBody(kind_);
        } else {
            state_ = State::Idle;
        }
        return false;
    case State::Body:
        return body(c);
    }
    return false;
}

bool CoSentenceParser::body(std::uint8_t c)
{
    const char expected = layout_[position_];
    bool fits = true;
    switch (expected) {
    case 'F':
        fits = c == '0' || c == '1';
        if (fits) newField(c - '0', false);
        break;
    case 'd':
        fits = isDigit(c);
        if (fits) newField(c - '0', false);
        break;
    case 'S':
        fits = c == '+' || c == '-';
        if (fits) newField(0, c == '-');
        break;
    case 'A':
        fits = c == '-' || isDigit(c);
        if (fits) newField(c == '-' ? 0 : c - '0', c == '-');
        break;
    case 'D':
        fits = isDigit(c) && fieldCount_ > 0;
        if (fits) fields_[fieldCount_ - 1] = fields_[fieldCount_ - 1] * 10 + (c - '0');
        break;
    default:
        fits = c == static_cast<std::uint8_t>(expected);
        break;
    }
    if (!fits || state_ != State::Body) {
        state_ = State::Idle;
        return false;
    }
    ++position_;
    if (layout_[position_] != '\0') return false;

    // The closing LF.
    state_ = State::Idle;
    int unit = 0;
    int first = 0;
    if (kind_ == CoSentenceKind::Unit) {
        unit = fields_[0];
        first = 1;
        if (unit != 1 && unit != 2) return false;
    }
    sentence_.kind = kind_;
    sentence_.unit = unit;
    sentence_.fieldCount = fieldCount_ - first;
    for (int i = first; i < fieldCount_; ++i)
        sentence_.fields[i - first] = negative_[i] ? -fields_[i] : fields_[i];
    for (int i = fieldCount_ - first; i < CoSentence::kMaxFields; ++i) sentence_.fields[i] = 0;
    return true;
}
