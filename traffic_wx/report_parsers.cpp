/*
 * Parses METAR and TAF report text into MetarReport and TafReport records using a backtracking
 * parser written in continuation-passing style. Each rule receives a continuation k for the rest
 * of the report, so an alternative succeeds only if the whole remaining text also parses after it.
 * choose tries alternatives in order and rolls the parser's draft back through saveState and
 * restoreState between them. The whole text is lexed into queue_ first. commit snapshots the draft
 * and turns any later failure into Abort, so parse() stores either the complete draft or the last
 * committed snapshot and counts an error. setReport must come before parse.
 */
#include "traffic_wx/report_parsers.h"

#include "traffic_wx/metar_store.h"

#include <algorithm>
#include <cstring>

using report_parsing::Step;
using report_parsing::Token;

namespace {

// Both lexers test bytes with this, and TafParser's sep, finish and pattern test token codes with
// it.
bool isWhite(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Undoes signedTwo's encoding: a negative value travels as its 32-bit two's-complement word. For
// example, -5 travels as 0xFFFFFFFB, and this returns -5 again.
std::int8_t toSigned8(std::uint32_t v) { return static_cast<std::int8_t>(static_cast<std::int32_t>(v)); }

void countError(std::uint8_t& n)
{
    // The per-report counter stops at 255 instead of wrapping back to 0.
    if (n < 255) ++n;
}

}  // namespace

// ---- shared machinery ----

bool BacktrackingTextParser::startParse(Token (*lexOne)(void*), void* lexer)
{
    // Lexes the whole report before any rule runs, so rules can look ahead and backtrack just by
    // moving pos_. The token with code 0 or less that ends the loop stays as the last entry. lit,
    // digits, station and pattern all stop on it, because no literal character or digit has such a
    // code. More than kMaxTokens tokens sets budgetHit_ and returns false; parse() then stores
    // nothing, since anyCommit_ is still false.
    queue_.clear();
    pos_ = 0;
    steps_ = 0;
    budgetHit_ = false;
    anyCommit_ = false;
    for (;;) {
        const Token t = lexOne(lexer);
        queue_.push_back(t);
        if (t.code <= 0) return true;
        if (queue_.size() > kMaxTokens) {
            budgetHit_ = true;
            return false;
        }
    }
}

Step BacktrackingTextParser::lit(const char* s, const K& k)
{
    // Compares each character of s with consecutive tokens and moves pos_ only after the whole
    // word has matched. A partial match such as "KTS" against K, T, 1 leaves the position where it
    // was.
    std::size_t p = pos_;
    for (; *s; ++s, ++p)
        if (queue_[p].code != static_cast<unsigned char>(*s)) return Step::Fail;
    pos_ = p;
    return k();
}

Step BacktrackingTextParser::ch(int c, const K& k)
{
    // Reads exactly one token whose code equals c.
    if (code() != c) return Step::Fail;
    ++pos_;
    return k();
}

Step BacktrackingTextParser::digits(int n, const KNum& k)
{
    // Reads exactly n digit tokens, building the value from the digit values the lexer stores:
    // "270" gives 2, then 27, then 270. Fewer than n digits fails with pos_ unchanged. A longer
    // run is left to the continuation, so digits(2) on "123" reads 12.
    std::uint32_t v = 0;
    std::size_t p = pos_;
    for (int i = 0; i < n; ++i, ++p) {
        const int c = queue_[p].code;
        if (c < '0' || c > '9') return Step::Fail;
        v = v * 10 + queue_[p].value;
    }
    pos_ = p;
    return k(v);
}

Step BacktrackingTextParser::number(const KNum& k)
{
    // Reads every digit that follows, requiring at least one, and does not branch. The value is
    // clamped at kNumberLimit so a long run does not wrap the 32-bit result.
    if (!isDigit()) return Step::Fail;
    std::uint64_t v = 0;
    while (isDigit()) {
        v = std::min<std::uint64_t>(v * 10 + queue_[pos_].value, kNumberLimit);
        ++pos_;
    }
    return k(static_cast<std::uint32_t>(v));
}

Step BacktrackingTextParser::choose(std::initializer_list<K> alternatives)
{
    // Every choose call in the parse counts against kStepBudget. Past the budget the whole parse
    // ends with Abort, which bounds the work that nested alternatives can multiply into.
    if (++steps_ > kStepBudget) {
        budgetHit_ = true;
        return Step::Abort;
    }
    // The slot records pos_ and the draft. The state is restored before each alternative after the
    // first, because a failed alternative may have consumed tokens and appended to the draft.
    const std::size_t slot = saveState();
    Step r = Step::Fail;
    bool first = true;
    for (const K& alternative : alternatives) {
        if (!first) restoreState(slot);
        first = false;
        // Each alternative runs its continuation through to the end of the report. Fail therefore
        // means this alternative cannot lead to a complete report. Done or Abort ends the search
        // and is passed up unchanged.
        r = alternative();
        if (r != Step::Fail) break;
    }
    // Pops this call's slot. Nested choose calls have already popped their own, so saved_ behaves
    // as a stack.
    dropState(slot);
    return r;
}

Step BacktrackingTextParser::commit(const K& k)
{
    // Copies the draft as it stands into committed_. If the report fails later, parse() can then
    // store what was read up to the latest commit.
    keepCommitted();
    anyCommit_ = true;
    const Step r = k();
    // A failure after a commit becomes Abort. choose stops on anything but Fail, so no earlier
    // alternative is retried: the parse ends, and parse() falls back to committed_.
    return r == Step::Fail ? Step::Abort : r;
}

void BacktrackingTextParser::syntaxError(std::uint8_t& reportErrors)
{
    ++errors_;
    countError(reportErrors);
}

Step BacktrackingTextParser::speed(const KNum& k)
{
    // Three digits are tried before two, so "115KT" gives 115 knots. For "15KT" the three-digit
    // read fails on 'K', and the second alternative gives 15.
    return choose({[&] { return digits(3, k); }, [&] { return digits(2, k); }});
}

Step BacktrackingTextParser::gust(const KNum& k)
{
    // The gust is "G" followed by three or two digits. When there is no gust, the continuation
    // gets 0.
    return choose({[&] { return ch('G', [&] { return digits(3, k); }); },
                   [&] { return ch('G', [&] { return digits(2, k); }); }, [&] { return k(0); }});
}

Step BacktrackingTextParser::unit(const K& k)
{
    // "KTS" is tried before "KT". If the rest fails after "KTS", "KT" is tried and leaves the "S"
    // for the continuation.
    return choose({[&] { return lit("KTS", k); }, [&] { return lit("KT", k); }});
}

Step BacktrackingTextParser::windGroup(MetarWind& target, const K& k)
{
    // The first alternative reads a separator, a wind value and, optionally, a variable-direction
    // group: " 240V300" gives from 240 and to 300. Without that group, variableFrom is set to
    // kWindNone. The last alternative reads nothing and resets the target to a default MetarWind.
    return choose({
        [&] {
            return sep([&] {
                return windValue([&](const MetarWind& w) {
                    return choose({
                        [&] {
                            return sep([&] {
                                return digits(3, [&](std::uint32_t from) {
                                    return ch('V', [&] {
                                        return digits(3, [&](std::uint32_t to) {
                                            target = w;
                                            target.variableFrom = static_cast<std::uint16_t>(from);
                                            target.variableTo = static_cast<std::uint16_t>(to);
                                            return k();
                                        });
                                    });
                                });
                            });
                        },
                        [&] {
                            target = w;
                            target.variableFrom = kWindNone;
                            return k();
                        },
                    });
                });
            });
        },
        [&] {
            target = MetarWind{};
            return k();
        },
    });
}

Step BacktrackingTextParser::windValue(const KWind& k)
{
    // The casts keep the low 16 bits of each number.
    auto make = [](std::uint32_t d, std::uint32_t s, std::uint32_t g) {
        MetarWind w;
        w.direction = static_cast<std::uint16_t>(d);
        w.speedKt = static_cast<std::uint16_t>(s);
        w.gustKt = static_cast<std::uint16_t>(g);
        return w;
    };
    // There are four forms: digits with a unit, "VRB" with a unit (direction kWindVariable),
    // digits without a unit, and "MMMMM" (direction kWindNone, speed 0). Only the first two
    // commit, so a wind group with a unit fixes everything read before it. Trace of "27015G25KT":
    // direction 270; three speed digits fail on 'G', so two give 15; "G25K" fails as three digits,
    // so two give 25; then the unit.
    return choose({
        [&] {
            return digits(3, [&](std::uint32_t d) {
                return speed([&](std::uint32_t s) {
                    return gust([&](std::uint32_t g) {
                        return unit([&] { return commit([&] { return k(make(d, s, g)); }); });
                    });
                });
            });
        },
        [&] {
            return lit("VRB", [&] {
                return speed([&](std::uint32_t s) {
                    return gust([&](std::uint32_t g) {
                        return unit([&] { return commit([&] { return k(make(kWindVariable, s, g)); }); });
                    });
                });
            });
        },
        [&] {
            return digits(3, [&](std::uint32_t d) {
                return speed([&](std::uint32_t s) { return gust([&](std::uint32_t g) { return k(make(d, s, g)); }); });
            });
        },
        [&] {
            return lit("MMMMM", [&] {
                return gust([&](std::uint32_t g) { return unit([&] { return k(make(kWindNone, 0, g)); }); });
            });
        },
    });
}

Step BacktrackingTextParser::fraction(const KTwo& k)
{
    // "n/d" is tried before a plain number, which is passed on with denominator 1. "3/4" gives (3,
    // 4) and "3" gives (3, 1).
    return choose({
        [&] {
            return number([&](std::uint32_t n) {
                return ch('/', [&] { return number([&](std::uint32_t d) { return k(n, d); }); });
            });
        },
        [&] { return number([&](std::uint32_t n) { return k(n, 1); }); },
    });
}

Step BacktrackingTextParser::amount(const KThree& k)
{
    // A whole number, a separator and a fraction ("1 1/2" gives 1, 1, 2) are tried before a lone
    // fraction with whole 0. Trace of "3SM": the first alternative reads 3, then the separator
    // fails on 'S'. In the second, "n/d" fails on 'S', and the plain number passes (0, 3, 1).
    return choose({
        [&] {
            return number([&](std::uint32_t w) {
                return sep([&] { return fraction([&](std::uint32_t n, std::uint32_t d) { return k(w, n, d); }); });
            });
        },
        [&] { return fraction([&](std::uint32_t n, std::uint32_t d) { return k(0, n, d); }); },
    });
}

namespace {

// One two-letter weather code and the value stored for it.
struct Code {
    const char* text;
    std::uint8_t value;
};
// PR and PI share value 2.
constexpr Code kDescriptors[] = {{"MI", 1}, {"PR", 2}, {"PI", 2}, {"BC", 3}, {"DR", 4},
                                 {"BL", 5}, {"SH", 6}, {"TS", 7}, {"FZ", 8}};
// PE and PL share value 6.
constexpr Code kPhenomena[] = {{"DZ", 1},  {"RA", 2},  {"SN", 3},  {"SG", 4},  {"IC", 5},  {"PE", 6},
                               {"PL", 6},  {"GR", 7},  {"GS", 8},  {"UP", 9},  {"BR", 10}, {"FG", 11},
                               {"FU", 12}, {"VA", 13}, {"DU", 14}, {"SA", 15}, {"HZ", 16}, {"PY", 17},
                               {"PO", 18}, {"SQ", 19}, {"FC", 20}, {"SS", 21}, {"DS", 22}};

}  // namespace

// Compares the next two token codes with each entry and reads the one that matches with lit,
// passing its value. The index guard keeps the second look inside the queue when pos_ is at its
// last entry.
Step BacktrackingTextParser::descriptor(const KNum& k)
{
    // The codes are distinct two-letter words: at most one can match.
    for (const Code& c : kDescriptors)
        if (queue_[pos_].code == c.text[0] && queue_[pos_ + 1 < queue_.size() ? pos_ + 1 : pos_].code == c.text[1])
            return lit(c.text, [&] { return k(c.value); });
    return Step::Fail;
}

Step BacktrackingTextParser::phenomenon(const KNum& k)
{
    for (const Code& c : kPhenomena)
        if (queue_[pos_].code == c.text[0] && queue_[pos_ + 1 < queue_.size() ? pos_ + 1 : pos_].code == c.text[1])
            return lit(c.text, [&] { return k(c.value); });
    // No entry matched: the rule fails without consuming anything.
    return Step::Fail;
}

Step BacktrackingTextParser::weatherElement(const KWeather& k)
{
    // For one intensity, tries a descriptor with a phenomenon, then a descriptor alone, then a
    // phenomenon alone, and passes 0 for the missing part.
    auto body = [&](std::uint32_t intensity) {
        auto item = [&](std::uint32_t d, std::uint32_t p) {
            WeatherGroup g;
            g.intensity = static_cast<std::uint8_t>(intensity);
            g.descriptor = static_cast<std::uint8_t>(d);
            g.phenomenon = static_cast<std::uint8_t>(p);
            return k(g);
        };
        return choose({
            [&] {
                return descriptor(
                    [&](std::uint32_t d) { return phenomenon([&](std::uint32_t p) { return item(d, p); }); });
            },
            [&] { return descriptor([&](std::uint32_t d) { return item(d, 0); }); },
            [&] { return phenomenon([&](std::uint32_t p) { return item(0, p); }); },
        });
    };
    // The intensity is '-' 1, '+' 2, "VC" 3, or none 0. "-SHRA" gives intensity 1, descriptor 6
    // and phenomenon 2; "TS" alone gives 0, 7, 0.
    return choose({
        [&] { return ch('-', [&] { return body(1); }); },
        [&] { return ch('+', [&] { return body(2); }); },
        [&] { return lit("VC", [&] { return body(3); }); },
        [&] { return body(0); },
    });
}

Step BacktrackingTextParser::clearSky(const K& k)
{
    return choose({[&] { return lit("SKC", k); }, [&] { return lit("CLR", k); }});
}

Step BacktrackingTextParser::cover(const KNum& k)
{
    // "OVC" is tried before "OVCC". For "OVCC025", "OVC" matches, the height digits fail on 'C'
    // and "///" fails, so choose moves on to "OVCC", which then reads 025. Clear-sky words reached
    // here pass kSkyCoverClearWithHeight, unlike the bare form in skyGroup.
    return choose({
        [&] { return lit("FEW", [&] { return k(kSkyCoverFew); }); },
        [&] { return lit("SCT", [&] { return k(kSkyCoverScattered); }); },
        [&] { return lit("BKN", [&] { return k(kSkyCoverBroken); }); },
        [&] { return lit("OVC", [&] { return k(kSkyCoverOvercast); }); },
        [&] { return lit("OVCC", [&] { return k(kSkyCoverOvercast); }); },
        [&] { return lit("0VC", [&] { return k(kSkyCoverOvercast); }); },
        [&] { return clearSky([&] { return k(kSkyCoverClearWithHeight); }); },
    });
}

Step BacktrackingTextParser::cloudType(const KNum& k)
{
    // "CB" gives 2, "TCU" gives 1, and no type gives 0.
    return choose({[&] { return lit("CB", [&] { return k(2); }); }, [&] { return lit("TCU", [&] { return k(1); }); },
                   [&] { return k(0); }});
}

Step BacktrackingTextParser::skyGroup(const KSky& k)
{
    // The base is in hundreds of feet: "BKN025" gives 25.
    auto item = [&](std::uint32_t c, std::uint32_t t, std::uint32_t h) {
        SkyLayer layer;
        layer.cover = static_cast<std::uint8_t>(c);
        layer.cloudType = static_cast<std::uint8_t>(t);
        layer.baseHundredsFt = static_cast<std::uint16_t>(h);
        return k(layer);
    };
    // A cover is followed by a three-digit base and an optional type, or by "///" with base 0.
    // "VV" with three digits gives kSkyCoverVerticalVisibility. A bare "SKC" or "CLR" gives
    // kSkyCoverClear with base 0.
    return choose({
        [&] {
            return cover([&](std::uint32_t c) {
                return choose({
                    [&] {
                        return digits(3, [&](std::uint32_t h) {
                            return cloudType([&](std::uint32_t t) { return item(c, t, h); });
                        });
                    },
                    [&] {
                        return lit("///", [&] { return cloudType([&](std::uint32_t t) { return item(c, t, 0); }); });
                    },
                });
            });
        },
        [&] {
            return lit("VV", [&] {
                return digits(3, [&](std::uint32_t h) { return item(kSkyCoverVerticalVisibility, 0, h); });
            });
        },
        [&] { return clearSky([&] { return item(kSkyCoverClear, 0, 0); }); },
    });
}

// ---- METAR ----

void MetarParser::setReport(MetarReport* report)
{
    // Only rebinds the report and resets the lexer's cursor; parse() resets everything else.
    report_ = report;
    cursor_ = 0;
    queueRead_ = 0;
}

Token MetarParser::lex()
{
    Token t;
    t.position = static_cast<std::uint32_t>(cursor_);
    // With no report, at the end of the text or on a NUL byte, t is returned with only its
    // position set. The cursor does not move, so repeated calls return the same token.
    if (!report_ || cursor_ >= report_->text.size()) return t;
    const std::string& text = report_->text;
    const auto c = static_cast<signed char>(text[cursor_]);
    if (c == 0) return t;  // the cursor stays at the end
    ++cursor_;
    // A byte with the high bit set becomes a token with a negative code. startParse treats this
    // like the end, so the queue stops at the first such byte.
    if (c < 0) {
        t.code = c;
        return t;
    }
    // A run of white space of any length becomes one ' ' token. METAR rules therefore see a single
    // separator token between words.
    if (isWhite(c)) {
        while (cursor_ < text.size() && isWhite(text[cursor_])) ++cursor_;
        t.code = ' ';
        t.value = ' ';
        return t;
    }
    t.code = c;
    // Digits carry their numeric value for digits() and number(); other characters carry their own
    // code.
    t.value = static_cast<std::uint8_t>(c >= '0' && c <= '9' ? c - '0' : c);
    return t;
}

Token MetarParser::nextToken()
{
    // Returns already lexed tokens first and lexes further only after them.
    if (queueRead_ < queue_.size()) return queue_[queueRead_++];
    return lex();
}

std::size_t MetarParser::saveState()
{
    // Only pos_, the scalar part s and the list lengths are saved. The lists are only ever
    // appended to, so truncating them on restore undoes later appends without copying the lists.
    saved_.push_back({pos_, draft_.s, draft_.ranges.size(), draft_.weather.size(), draft_.sky.size()});
    return saved_.size() - 1;
}

void MetarParser::restoreState(std::size_t slot)
{
    const Saved& s = saved_[slot];
    pos_ = s.pos;
    draft_.s = s.s;
    draft_.ranges.resize(s.ranges);
    draft_.weather.resize(s.weather);
    draft_.sky.resize(s.sky);
}

// Truncating to slot pops this slot and any slot above it.
void MetarParser::dropState(std::size_t slot) { saved_.resize(slot); }

// Copies the whole draft, lists included.
void MetarParser::keepCommitted() { committed_ = draft_; }

void MetarParser::store(const Draft& d)
{
    // Scalar fields are overwritten. Runway ranges, weather groups and sky layers are appended to
    // the report's lists through the append helpers. The station takes at most four characters and
    // stops at a NUL.
    MetarReport& r = *report_;
    r.reportKind = d.s.reportKind;
    r.station.assign(d.s.station, strnlen(d.s.station, 4));
    r.day = d.s.day;
    r.hour = d.s.hour;
    r.minute = d.s.minute;
    r.modifier = d.s.modifier;
    r.wind = d.s.wind;
    r.visibilityKind = d.s.visibilityKind;
    r.visibilityWhole = static_cast<std::int32_t>(d.s.visibilityWhole);
    r.visibilityNumerator = static_cast<std::int32_t>(d.s.visibilityNumerator);
    r.visibilityDenominator = static_cast<std::int32_t>(d.s.visibilityDenominator);
    r.temperatureC = d.s.temperature;
    r.dewpointC = d.s.dewPoint;
    r.altimeterHundredthsInHg = d.s.altimeter;
    for (const RunwayRange& x : d.ranges) appendRunwayRange(r.runwayRanges, x);
    for (const WeatherGroup& x : d.weather) appendWeather(r.weather, x);
    for (const SkyLayer& x : d.sky) appendSkyLayer(r.skyLayers, x);
}

void MetarParser::setVisibility(std::uint8_t kind, std::uint32_t whole, std::uint32_t numerator,
                                std::uint32_t denominator)
{
    // A denominator of 0 turns any kind into none, and none stores zeros in all three numbers. For
    // example, "1/0SM" is stored as no visibility.
    if (kind != kVisibilityNone && denominator == 0) kind = kVisibilityNone;  // "n/0" cannot be used
    if (kind == kVisibilityNone) whole = numerator = denominator = 0;
    draft_.s.visibilityKind = kind;
    draft_.s.visibilityWhole = whole;
    draft_.s.visibilityNumerator = numerator;
    draft_.s.visibilityDenominator = denominator;
}

int MetarParser::parse()
{
    // With no report, returns 1 without counting an error.
    if (!report_) return 1;
    draft_ = Draft{};
    committed_ = Draft{};
    saved_.clear();
    cursor_ = 0;
    queueRead_ = 0;
    Step r = Step::Fail;
    // When lexing exceeds the token limit, report() does not run and r stays Fail.
    if (startParse([](void* self) { return static_cast<MetarParser*>(self)->lex(); }, this)) r = report();
    saved_.clear();
    // Done means the whole text matched: the full draft is stored and the result is 0.
    if (r == Step::Done) {
        store(draft_);
        return 0;
    }
    // Otherwise the latest committed snapshot is stored if any commit was reached, and nothing is
    // stored if none was. An error is counted and the result is 1.
    if (anyCommit_) store(committed_);
    syntaxError(report_->parseErrors);
    return 1;
}

// Done only when no token is left. Anything left over fails this path and sends choose back to
// other alternatives.
Step MetarParser::finish() { return atEnd() ? Step::Done : Step::Fail; }

Step MetarParser::end(const K& k)
{
    // The '=' that ends the report commits everything read before it.
    return ch('=', [&] { return commit(k); });
}

Step MetarParser::report()
{
    using P = Step (MetarParser::*)(const K&);
    // Each rule in this table gets, as its continuation, the call to the rule after it, and the
    // continuation after the last rule is finish(). station and obsTime read no separator of their
    // own. The chain below therefore reads the separators around the station explicitly and joins
    // the table at index 2.
    static constexpr P kOrder[] = {&MetarParser::station,   &MetarParser::obsTime,    &MetarParser::special,
                                   &MetarParser::modifier,  &MetarParser::wind,       &MetarParser::visibility,
                                   &MetarParser::runwayRange, &MetarParser::conditions, &MetarParser::temperature,
                                   &MetarParser::altimeter, &MetarParser::extra,      &MetarParser::remarks,
                                   &MetarParser::optSpace,  &MetarParser::end,        &MetarParser::optSpace};
    struct Chain {
        MetarParser* self;
        // from(i) runs rule i with the rest of the table as its continuation, and calls finish
        // once the table is exhausted.
        Step from(std::size_t i) const
        {
            if (i == std::size(kOrder)) return self->finish();
            return (self->*kOrder[i])([&] { return from(i + 1); });
        }
    };
    const Chain chain{this};
    // "METAR" SP station SP obs-time ...
    return lit("METAR", [&] {
        return sep([&] {
            return station([&] { return sep([&] { return (this->*kOrder[1])([&] { return chain.from(2); }); }); });
        });
    });
}

Step MetarParser::station(const K& k)
{
    // Exactly four letters or digits, such as "KJFK". The index is clamped to the last queue
    // entry, whose code is neither a letter nor a digit, so a shorter word fails.
    char id[5] = {};
    for (int i = 0; i < 4; ++i) {
        const int c = queue_[pos_ + static_cast<std::size_t>(i) < queue_.size() ? pos_ + static_cast<std::size_t>(i)
                                                                                 : queue_.size() - 1]
                          .code;
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return Step::Fail;
        id[i] = static_cast<char>(c);
    }
    pos_ += 4;
    std::memcpy(draft_.s.station, id, sizeof id);
    return k();
}

Step MetarParser::obsTime(const K& k)
{
    // "121853Z" gives day 12, hour 18, minute 53. The values are not range-checked.
    return digits(2, [&](std::uint32_t d) {
        return digits(2, [&](std::uint32_t h) {
            return digits(2, [&](std::uint32_t m) {
                return ch('Z', [&] {
                    draft_.s.day = static_cast<std::uint8_t>(d);
                    draft_.s.hour = static_cast<std::uint8_t>(h);
                    draft_.s.minute = static_cast<std::uint8_t>(m);
                    return k();
                });
            });
        });
    });
}

Step MetarParser::special(const K& k)
{
    // "SP" must follow the time with no separator and sets reportKind 0. Without it, reportKind is
    // 1 and nothing is read.
    return choose({[&] {
                       return lit("SP", [&] {
                           draft_.s.reportKind = 0;
                           return k();
                       });
                   },
                   [&] {
                       draft_.s.reportKind = 1;
                       return k();
                   }});
}

Step MetarParser::modifier(const K& k)
{
    // word reads a separator and the modifier, sets its value and commits. The values are AUTO 1,
    // COR 2 and RTD 3. Without a modifier, 0 is set and nothing is read.
    auto word = [&](const char* w, std::uint8_t value) {
        return sep([&] {
            return lit(w, [&] {
                draft_.s.modifier = value;
                return commit(k);
            });
        });
    };
    return choose({[&] { return word("AUTO", 1); }, [&] { return word("COR", 2); }, [&] { return word("RTD", 3); },
                   [&] {
                       draft_.s.modifier = 0;
                       return k();
                   }});
}

Step MetarParser::wind(const K& k) { return windGroup(draft_.s.wind, k); }

Step MetarParser::direction(const K& k)
{
    // The direction is read and discarded. One-letter words come first, so "NE" is reached only by
    // backtracking when the rest fails after "N" with the 'E' left over. The last alternative
    // reads no direction.
    return choose({[&] { return lit("N", k); }, [&] { return lit("NE", k); }, [&] { return lit("E", k); },
                   [&] { return lit("SE", k); }, [&] { return lit("S", k); }, [&] { return lit("SW", k); },
                   [&] { return lit("W", k); }, [&] { return lit("NW", k); }, [&] { return k(); }});
}

Step MetarParser::secondMetres(const K& k)
{
    // An optional second value, a separator with four digits and an optional direction, read and
    // discarded.
    return choose({[&] { return sep([&] { return digits(4, [&](std::uint32_t) { return direction(k); }); }); },
                   [&] { return k(); }});
}

Step MetarParser::minus(const KNum& k)
{
    // An 'M' passes 1 and its absence passes 0; plus does the same for 'P'.
    return choose({[&] { return ch('M', [&] { return k(1); }); }, [&] { return k(0); }});
}

Step MetarParser::plus(const KNum& k)
{
    return choose({[&] { return ch('P', [&] { return k(1); }); }, [&] { return k(0); }});
}

Step MetarParser::decimal(const K& k)
{
    // Digits with an optional decimal part, values discarded. Only visibility uses this, in front
    // of "SN".
    return choose({[&] {
                       return number([&](std::uint32_t) {
                           return ch('.', [&] { return number([&](std::uint32_t) { return k(); }); });
                       });
                   },
                   [&] { return number([&](std::uint32_t) { return k(); }); }});
}

// True when exactly the five tokens from `from` up to pos_ are "dd/dd" and are followed by a
// separator, 'A' and four digits. That is, the group just read as a fraction has the shape of a
// temperature group followed by an altimeter group. at() returns 0 past the queue.
bool MetarParser::temperatureBeforeAltimeter(std::size_t from) const
{
    const auto at = [&](std::size_t p) { return p < queue_.size() ? queue_[p].code : 0; };
    const auto digit = [&](std::size_t p) { return at(p) >= '0' && at(p) <= '9'; };
    if (pos_ != from + 5 || !digit(from) || !digit(from + 1) || at(from + 2) != '/' || !digit(from + 3) ||
        !digit(from + 4)) {
        return false;
    }
    return at(pos_) == ' ' && at(pos_ + 1) == 'A' && digit(pos_ + 2) && digit(pos_ + 3) && digit(pos_ + 4) &&
           digit(pos_ + 5);
}

Step MetarParser::visibility(const K& k)
{
    // Reading the digits is tried before closing the empty "minus": the four-digit metres form and
    // the decimal form come before the mile amounts.
    return choose({
        [&] {
            return sep([&] {
                // " 1600" gives kVisibilityMetres with whole 0, numerator 1600 and denominator 1.
                // Any direction and second value are dropped.
                return digits(4, [&](std::uint32_t metres) {
                    return direction([&] {
                        return secondMetres([&] {
                            setVisibility(kVisibilityMetres, 0, metres, 1);
                            return k();
                        });
                    });
                });
            });
        },
        [&] {
            // A decimal number followed by "SN" is consumed and leaves no visibility.
            return sep([&] {
                return decimal([&] {
                    return lit("SN", [&] {
                        setVisibility(kVisibilityNone, 0, 0, 0);
                        return k();
                    });
                });
            });
        },
        [&] {
            // Statute miles with "SM" commit. An 'M' prefix gives kVisibilityLessThanMiles, so "
            // M1/4SM" gives less-than with 0, 1, 4.
            return sep([&] {
                return minus([&](std::uint32_t m) {
                    return amount([&](std::uint32_t w, std::uint32_t n, std::uint32_t d) {
                        return lit("SM", [&] {
                            setVisibility(m ? kVisibilityLessThanMiles : kVisibilityStatuteMiles, w, n, d);
                            return commit(k);
                        });
                    });
                });
            });
        },
        [&] {
            return sep([&] {
                // start marks the group's first token for the temperature test. For " 12/08 A2992"
                // the reading 12/8 is rejected, leaving the group for the temperature rule. This
                // form does not commit.
                const std::size_t start = pos_;
                return minus([&](std::uint32_t m) {
                    return amount([&](std::uint32_t w, std::uint32_t n, std::uint32_t d) {
                        if (temperatureBeforeAltimeter(start)) return Step::Fail;
                        setVisibility(m ? kVisibilityLessThanMiles : kVisibilityStatuteMiles, w, n, d);
                        return k();
                    });
                });
            });
        },
        [&] {
            // Two 'M' tokens with a separator between them give no visibility.
            return sep([&] {
                return ch('M', [&] {
                    return sep([&] {
                        return ch('M', [&] {
                            setVisibility(kVisibilityNone, 0, 0, 0);
                            return k();
                        });
                    });
                });
            });
        },
        [&] {
            // No group: visibility none, nothing read.
            setVisibility(kVisibilityNone, 0, 0, 0);
            return k();
        },
    });
}

Step MetarParser::runway(const K& k)
{
    // range_ is a scratch member that saveState does not record. Every path that reaches the
    // append in runwayRange sets it again through runway and range.
    if (!isDigit() || !(queue_[pos_ + 1].code >= '0' && queue_[pos_ + 1].code <= '9')) return Step::Fail;
    range_ = RunwayRange{};
    range_.runway[0] = static_cast<char>(queue_[pos_].code);
    range_.runway[1] = static_cast<char>(queue_[pos_ + 1].code);
    const int letter = queue_[pos_ + 2].code;
    // The form with a letter is tried first, as in "24L". If the rest fails after it, the
    // two-digit form leaves the letter for the '/' test, and runway[2] stays 0.
    return choose({[&] {
                       if (letter < 'A' || letter > 'Z') return Step::Fail;
                       range_.runway[2] = static_cast<char>(letter);
                       pos_ += 3;
                       return k();
                   },
                   [&] {
                       range_.runway[2] = 0;
                       pos_ += 2;
                       return k();
                   }});
}

Step MetarParser::range(const K& k)
{
    // The qualifier comes from the letter read: "M" less than, "P" more than, none 0.
    auto single = [&](std::uint8_t qualifier) {
        return digits(4, [&](std::uint32_t v) {
            range_.lowQualifier = qualifier;
            range_.form = 0;
            range_.lowFt = static_cast<std::uint16_t>(v);
            range_.highFt = 0;
            return k();
        });
    };
    // The single values are tried before the variable form. For "1200V2400FT", the unqualified
    // single reads 1200 but "FT" then fails on 'V', so the variable form gives low 1200, high 2400
    // and form 1; a 'P' before the high value gives form 2.
    return choose({
        [&] { return ch('M', [&] { return single(1); }); },
        [&] { return ch('P', [&] { return single(2); }); },
        [&] { return single(0); },
        [&] {
            return minus([&](std::uint32_t m) {
                return digits(4, [&](std::uint32_t low) {
                    return ch('V', [&] {
                        return plus([&](std::uint32_t p) {
                            return digits(4, [&](std::uint32_t high) {
                                range_.lowQualifier = m ? 1 : 0;
                                range_.form = p ? 2 : 1;
                                range_.lowFt = static_cast<std::uint16_t>(low);
                                range_.highFt = static_cast<std::uint16_t>(high);
                                return k();
                            });
                        });
                    });
                });
            });
        },
    });
}

Step MetarParser::runwayRange(const K& k)
{
    // "R" runway "/" range "FT" is appended and then commits; "RVRNO" commits without a range;
    // otherwise nothing is read. The rule appears once in kOrder and does not repeat, so at most
    // one range is read per report.
    return choose({
        [&] {
            return sep([&] {
                return ch('R', [&] {
                    return runway([&] {
                        return ch('/', [&] {
                            return range([&] {
                                return lit("FT", [&] {
                                    appendRunwayRange(draft_.ranges, range_);
                                    return commit(k);
                                });
                            });
                        });
                    });
                });
            });
        },
        [&] { return sep([&] { return lit("RVRNO", [&] { return commit(k); }); }); },
        [&] { return k(); },
    });
}

Step MetarParser::conditions(const K& k)
{
    // Weather then sky is tried before sky then weather. Both lists may be empty, so the first
    // alternative also covers a report with neither.
    return choose({[&] { return weatherList([&] { return skyList(k); }); },
                   [&] { return skyList([&] { return weatherList(k); }); }});
}

Step MetarParser::weatherElements(const K& k)
{
    // Further elements follow without a separator: "RABR" appends RA (0, 0, 2) and then BR (0, 0,
    // 10).
    return choose({[&] {
                       return weatherElement([&](const WeatherGroup& g) {
                           appendWeather(draft_.weather, g);
                           return weatherElements(k);
                       });
                   },
                   [&] { return k(); }});
}

Step MetarParser::weatherGroup(const K& k)
{
    // A group is an element with any followers, or "//" or "SB" followed by zero or more elements.
    // The marker itself is not stored.
    return choose({[&] {
                       return weatherElement([&](const WeatherGroup& g) {
                           appendWeather(draft_.weather, g);
                           return weatherElements(k);
                       });
                   },
                   [&] { return lit("//", [&] { return weatherElements(k); }); },
                   [&] { return lit("SB", [&] { return weatherElements(k); }); }});
}

Step MetarParser::weatherList(const K& k)
{
    // Repeats separator and group until one fails, then runs the continuation. Appended groups are
    // removed again by restoreState when their path fails.
    return choose({[&] { return sep([&] { return weatherGroup([&] { return weatherList(k); }); }); },
                   [&] { return k(); }});
}

Step MetarParser::skyList(const K& k)
{
    // " FEW015 BKN250" appends two layers, with bases 15 and 250.
    return choose({[&] {
                       return sep([&] {
                           return skyGroup([&](const SkyLayer& layer) {
                               appendSkyLayer(draft_.sky, layer);
                               return skyList(k);
                           });
                       });
                   },
                   [&] { return k(); }});
}

Step MetarParser::signedTwo(const KNum& k)
{
    // An 'M' with two digits passes the negated value as a 32-bit word: "M05" gives 0xFFFFFFFB,
    // which toSigned8 turns back into -5.
    return choose({[&] {
                       return ch('M', [&] {
                           return digits(2, [&](std::uint32_t v) {
                               return k(static_cast<std::uint32_t>(-static_cast<std::int32_t>(v)));
                           });
                       });
                   },
                   [&] { return digits(2, k); }});
}

Step MetarParser::dew(const KNum& k)
{
    // kTemperatureMissing is passed as a word in the same way. The dew point is tried as a signed
    // value first, then as "MM", then as a lone 'M', then as absent; the last three all give
    // missing.
    const auto missing = static_cast<std::uint32_t>(static_cast<std::int32_t>(kTemperatureMissing));
    return choose({[&] { return signedTwo(k); }, [&] { return lit("MM", [&] { return k(missing); }); },
                   [&] { return ch('M', [&] { return k(missing); }); }, [&] { return k(missing); }});
}

Step MetarParser::temperature(const K& k)
{
    auto set = [&](std::uint32_t t, std::uint32_t d) {
        draft_.s.temperature = toSigned8(t);
        draft_.s.dewPoint = toSigned8(d);
    };
    // The first form is "t/d/" followed by remark text and does not commit. The second is "t/d"
    // and commits. The third reads nothing and sets both to kTemperatureMissing. For example,
    // "M02/M05" gives -2 and -5.
    return choose({
        [&] {
            return sep([&] {
                return signedTwo([&](std::uint32_t t) {
                    return ch('/', [&] {
                        return dew([&](std::uint32_t d) {
                            return ch('/', [&] {
                                return remarkText([&] {
                                    set(t, d);
                                    return k();
                                });
                            });
                        });
                    });
                });
            });
        },
        [&] {
            return sep([&] {
                return signedTwo([&](std::uint32_t t) {
                    return ch('/', [&] {
                        return dew([&](std::uint32_t d) {
                            set(t, d);
                            return commit(k);
                        });
                    });
                });
            });
        },
        [&] {
            draft_.s.temperature = kTemperatureMissing;
            draft_.s.dewPoint = kTemperatureMissing;
            return k();
        },
    });
}

Step MetarParser::altimeter(const K& k)
{
    // " A2992" stores 2992 and commits. A bare four-digit group is read without a commit. No group
    // stores 0.
    return choose({[&] {
                       return sep([&] {
                           return ch('A', [&] {
                               return digits(4, [&](std::uint32_t v) {
                                   draft_.s.altimeter = static_cast<std::uint16_t>(v);
                                   return commit(k);
                               });
                           });
                       });
                   },
                   [&] {
                       return sep([&] {
                           return digits(4, [&](std::uint32_t v) {
                               draft_.s.altimeter = static_cast<std::uint16_t>(v);
                               return k();
                           });
                       });
                   },
                   [&] {
                       draft_.s.altimeter = 0;
                       return k();
                   }});
}

Step MetarParser::extra(const K& k)
{
    // "M/M", or "SLP" with three digits, is read and discarded; otherwise nothing is read.
    return choose({[&] { return sep([&] { return lit("M/M", k); }); },
                   [&] { return sep([&] { return lit("SLP", [&] { return digits(3, [&](std::uint32_t) { return k(); }); }); }); },
                   [&] { return k(); }});
}

Step MetarParser::remarkText(const K& k)
{
    // Reading a character is tried before closing the text, so the longest run is taken.
    for (;;) {
        const int c = code();
        // Letters, digits, spaces and / $ - * : ; belong to the text. Any other token, including
        // '=' and the end token, stops it.
        const bool part = c == ' ' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '$' ||
                          c == '-' || c == '*' || c == ':' || c == ';';
        if (!part) break;
        ++pos_;
    }
    return k();
}

Step MetarParser::remarks(const K& k)
{
    // keyword commits right after the word, so everything read before the remarks is kept even if
    // the text after them fails. "RMKS" and "RMK:" are tried before "RMK".
    auto keyword = [&](const char* w) {
        return lit(w, [&] { return commit([&] { return remarkText(k); }); });
    };
    return choose({[&] {
                       return sep([&] {
                           return choose({[&] { return keyword("RMKS"); }, [&] { return keyword("RMK:"); },
                                          [&] { return keyword("RMK"); }, [&] { return keyword("NOSPECI"); }});
                       });
                   },
                   [&] { return k(); }});
}

Step MetarParser::optSpace(const K& k)
{
    // The lexer folds a gap into one ' ' token, so one optional separator covers any amount of
    // trailing white space.
    return choose({[&] { return sep(k); }, [&] { return k(); }});
}

// ---- TAF ----

void TafParser::setReport(TafReport* report)
{
    // Only rebinds the report and resets the cursor; parse() resets the rest.
    report_ = report;
    cursor_ = 0;
    queueRead_ = 0;
}

Token TafParser::lex()
{
    Token t;
    t.position = static_cast<std::uint32_t>(cursor_);
    // Unlike MetarParser::lex, every character, white space included, is its own token. A NUL byte
    // or the end of the text returns a token with only its position set.
    if (!report_ || cursor_ >= report_->text.size()) return t;
    const auto c = static_cast<signed char>(report_->text[cursor_]);
    if (c == 0) return t;
    ++cursor_;
    t.code = c;
    // A byte with the high bit set keeps its negative code and ends the queue. Only positive codes
    // get a value: digits their numeric value, other characters their own code.
    if (c > 0) t.value = static_cast<std::uint8_t>(c >= '0' && c <= '9' ? c - '0' : c);
    return t;
}

Token TafParser::nextToken()
{
    // Returns already lexed tokens first and lexes further only after them.
    if (queueRead_ < queue_.size()) return queue_[queueRead_++];
    return lex();
}

std::size_t TafParser::saveState()
{
    // Also saves the current conditions and the start marks of this group's weather and sky. A
    // retried change group then restarts from the state it had.
    saved_.push_back({pos_, draft_.h, draft_.groups.size(), draft_.current, draft_.weather.size(), draft_.sky.size(),
                      draft_.weatherFrom, draft_.skyFrom});
    return saved_.size() - 1;
}

void TafParser::restoreState(std::size_t slot)
{
    Saved& s = saved_[slot];
    pos_ = s.pos;
    draft_.h = s.h;
    draft_.groups.resize(s.groups);
    draft_.current = s.current;
    draft_.weather.resize(s.weather);
    draft_.sky.resize(s.sky);
    draft_.weatherFrom = s.weatherFrom;
    draft_.skyFrom = s.skyFrom;
}

void TafParser::dropState(std::size_t slot) { saved_.resize(slot); }

void TafParser::keepCommitted() { committed_ = draft_; }

void TafParser::store(const Draft& d)
{
    // Header fields are overwritten. Each closed group is copied with its slice of the shared
    // weather and sky lists and appended: a group with weatherFrom 2 and weatherTo 4 gets draft
    // entries 2 and 3.
    TafReport& r = *report_;
    r.station.assign(d.h.station, strnlen(d.h.station, 4));
    r.issueDay = d.h.issueDay;
    r.issueHour = d.h.issueHour;
    r.issueMinute = d.h.issueMinute;
    r.amFlag = d.h.amFlag;
    r.validFromDay = d.h.fromDay;
    r.validFromHour = d.h.fromHour;
    r.validToDay = d.h.toDay;
    r.validToHour = d.h.toHour;
    for (const Closed& c : d.groups) {
        TafGroup copy = c.group;
        for (std::size_t i = c.weatherFrom; i < c.weatherTo; ++i) appendWeather(copy.weather, d.weather[i]);
        for (std::size_t i = c.skyFrom; i < c.skyTo; ++i) appendSkyLayer(copy.skyLayers, d.sky[i]);
        appendForecastGroup(r.groups, std::move(copy));
    }
}

Step TafParser::sep(const K& k)
{
    // At least one white token is required, then every following white token is read.
    if (!isWhite(code())) return Step::Fail;
    while (isWhite(code())) ++pos_;  // nothing that follows a gap begins with white space
    return k();
}

int TafParser::parse()
{
    if (!report_) return 1;
    draft_ = Draft{};
    committed_ = Draft{};
    saved_.clear();
    cursor_ = 0;
    queueRead_ = 0;
    Step r = Step::Fail;
    if (startParse([](void* self) { return static_cast<TafParser*>(self)->lex(); }, this)) r = report();
    saved_.clear();
    // As in MetarParser::parse, a full match stores the draft and returns 0. Otherwise the last
    // committed snapshot is stored if one exists, an error is counted and 1 is returned.
    if (r == Step::Done) {
        store(draft_);
        return 0;
    }
    if (anyCommit_) store(committed_);
    syntaxError(report_->parseErrors);
    return 1;
}

Step TafParser::finish()
{
    while (isWhite(code())) ++pos_;  // the trailing gap
    // Done only when nothing but the end is left.
    return atEnd() ? Step::Done : Step::Fail;
}

Step TafParser::end(const K& k)
{
    // The '=' commits everything read before it.
    return ch('=', [&] { return commit(k); });
}

Step TafParser::station(const K& k)
{
    char id[5] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        // The index is clamped to the last queue entry, whose code is neither a letter nor a
        // digit.
        const int c = queue_[std::min(pos_ + i, queue_.size() - 1)].code;
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return Step::Fail;
        id[i] = static_cast<char>(c);
    }
    pos_ += 4;
    std::memcpy(draft_.h.station, id, sizeof id);
    return k();
}

Step TafParser::issueTime(const K& k)
{
    // "ddhhmmZ", as in the METAR observation time.
    return twoDigits([&](std::uint32_t d) {
        return twoDigits([&](std::uint32_t h) {
            return twoDigits([&](std::uint32_t m) {
                return ch('Z', [&] {
                    draft_.h.issueDay = static_cast<std::uint8_t>(d);
                    draft_.h.issueHour = static_cast<std::uint8_t>(h);
                    draft_.h.issueMinute = static_cast<std::uint8_t>(m);
                    return k();
                });
            });
        });
    });
}

Step TafParser::am(const K& k)
{
    // "AM" directly after the 'Z' sets amFlag 1; otherwise 0, with nothing read.
    return choose({[&] {
                       return lit("AM", [&] {
                           draft_.h.amFlag = 1;
                           return k();
                       });
                   },
                   [&] {
                       draft_.h.amFlag = 0;
                       return k();
                   }});
}

Step TafParser::validPeriod(const K& k)
{
    auto set = [&](std::uint32_t fd, std::uint32_t fh, std::uint32_t td, std::uint32_t th) {
        draft_.h.fromDay = static_cast<std::uint8_t>(fd);
        draft_.h.fromHour = static_cast<std::uint8_t>(fh);
        draft_.h.toDay = static_cast<std::uint8_t>(td);
        draft_.h.toHour = static_cast<std::uint8_t>(th);
        return k();
    };
    // "1218/1324" gives from day 12 hour 18 to day 13 hour 24. The form without '/', "121824",
    // gives fromDay 12, fromHour 18, toDay 0, toHour 24.
    return choose({
        [&] {
            return twoDigits([&](std::uint32_t fd) {
                return twoDigits([&](std::uint32_t fh) {
                    return ch('/', [&] {
                        return twoDigits([&](std::uint32_t td) {
                            return twoDigits([&](std::uint32_t th) { return set(fd, fh, td, th); });
                        });
                    });
                });
            });
        },
        [&] {
            return twoDigits([&](std::uint32_t fd) {
                return twoDigits([&](std::uint32_t fh) {
                    return twoDigits([&](std::uint32_t th) { return set(fd, fh, 0, th); });
                });
            });
        },
    });
}

Step TafParser::appendCurrent(std::uint32_t kind, std::uint32_t fromDay, std::uint32_t toDay, std::uint32_t fromTime,
                              std::uint32_t toTime, std::uint32_t probability, const K& k)
{
    // Closes the current conditions into a group. Weather and sky are not copied here: Closed
    // records the ranges [weatherFrom, size) and [skyFrom, size) of the shared lists, and store()
    // copies them. Times are minutes after midnight.
    Closed closed{TafGroup{}, draft_.weatherFrom, draft_.weather.size(), draft_.skyFrom, draft_.sky.size()};
    TafGroup& g = closed.group;
    const Conditions& c = draft_.current;
    g.wind = c.wind;
    g.windShearHeight = c.windShearHeight;
    g.windShear = c.windShear;
    g.visibilityKind = c.visibilityKind;
    g.visibilityWhole = c.visibilityWhole;
    g.visibilityNumerator = c.visibilityNumerator;
    g.visibilityDenominator = c.visibilityDenominator;
    g.kind = static_cast<std::uint8_t>(kind);
    g.fromDay = static_cast<std::uint8_t>(fromDay);
    g.toDay = static_cast<std::uint8_t>(toDay);
    g.fromTime = static_cast<std::uint16_t>(fromTime);
    g.toTime = static_cast<std::uint16_t>(toTime);
    g.probability = static_cast<std::uint8_t>(probability);
    draft_.groups.push_back(std::move(closed));
    return k();
}

Step TafParser::initial(const K& k)
{
    // The first group follows the valid period directly, with kind kTafInitial, no days or times
    // and probability 0.
    return conditions([&] { return appendCurrent(kTafInitial, 0, 0, 0, 0, 0, k); });
}

Step TafParser::conditions(const K& k)
{
    // Resets the current conditions and marks where this group's weather and sky begin in the
    // shared lists. The order is then fixed: wind, visibility, weather, sky, wind shear, each
    // optional.
    draft_.current = Conditions{};
    draft_.weatherFrom = draft_.weather.size();
    draft_.skyFrom = draft_.sky.size();
    return wind([&] {
        return visibility([&] { return weatherList([&] { return skyList([&] { return windShear(k); }); }); });
    });
}

Step TafParser::wind(const K& k) { return windGroup(draft_.current.wind, k); }

Step TafParser::visibility(const K& k)
{
    auto set = [&](std::uint8_t kind, std::uint32_t w, std::uint32_t n, std::uint32_t d) {
        Conditions& g = draft_.current;
        if (d == 0) kind = kVisibilityNone;  // "n/0" cannot be used
        g.visibilityKind = kind;
        g.visibilityWhole = kind ? w : 0;
        g.visibilityNumerator = kind ? n : 0;
        g.visibilityDenominator = kind ? d : 0;
    };
    // form reads an amount followed by "SM" and commits.
    auto form = [&](std::uint8_t kind) {
        return amount([&](std::uint32_t w, std::uint32_t n, std::uint32_t d) {
            return lit("SM", [&] {
                set(kind, w, n, d);
                return commit(k);
            });
        });
    };
    // "P6SM" gives kVisibilityMoreThanMiles with 0, 6, 1. "1 1/2SM" gives statute miles with 1, 1,
    // 2. No group sets none and reads nothing.
    return choose({
        [&] { return gap([&] { return ch('P', [&] { return form(kVisibilityMoreThanMiles); }); }); },
        [&] { return gap([&] { return ch('M', [&] { return form(kVisibilityLessThanMiles); }); }); },
        [&] { return gap([&] { return form(kVisibilityStatuteMiles); }); },
        [&] {
            set(kVisibilityNone, 0, 0, 0);
            return k();
        },
    });
}

Step TafParser::weatherElements(const K& k)
{
    // Elements that follow without a gap are appended to the shared list, as in the METAR rule.
    return choose({[&] {
                       return weatherElement([&](const WeatherGroup& g) {
                           appendWeather(draft_.weather, g);
                           return weatherElements(k);
                       });
                   },
                   [&] { return k(); }});
}

Step TafParser::weatherGroup(const K& k)
{
    // "//" or "SB" may stand before the elements; the marker is not stored.
    return choose({[&] {
                       return weatherElement([&](const WeatherGroup& g) {
                           appendWeather(draft_.weather, g);
                           return weatherElements(k);
                       });
                   },
                   [&] { return lit("//", [&] { return weatherElements(k); }); },
                   [&] { return lit("SB", [&] { return weatherElements(k); }); }});
}

Step TafParser::weatherList(const K& k)
{
    // Repeats gap and group until one fails; appends on failed paths are undone by restoreState.
    return choose({[&] { return gap([&] { return weatherGroup([&] { return weatherList(k); }); }); },
                   [&] { return k(); }});
}

Step TafParser::skyList(const K& k)
{
    // Each layer is appended to the shared sky list; " FEW015 BKN250" adds two.
    return choose({[&] {
                       return gap([&] {
                           return skyGroup([&](const SkyLayer& layer) {
                               appendSkyLayer(draft_.sky, layer);
                               return skyList(k);
                           });
                       });
                   },
                   [&] { return k(); }});
}

Step TafParser::windShear(const K& k)
{
    // " WS020/27045KT" gives height 20 with a shear of 270 degrees at 45 knots, and variableFrom
    // kWindNone. windValue commits when the unit is present. Without a group, the height is 0 and
    // the shear is a default MetarWind.
    return choose({
        [&] {
            return gap([&] {
                return lit("WS", [&] {
                    return digits(3, [&](std::uint32_t height) {
                        return ch('/', [&] {
                            return windValue([&](const MetarWind& w) {
                                draft_.current.windShearHeight = static_cast<std::uint16_t>(height);
                                draft_.current.windShear = w;
                                draft_.current.windShear.variableFrom = kWindNone;
                                return k();
                            });
                        });
                    });
                });
            });
        },
        [&] {
            draft_.current.windShearHeight = 0;
            draft_.current.windShear = MetarWind{};
            return k();
        },
    });
}

Step TafParser::period(const report_parsing::Fn<Step(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)>& k)
{
    // Reading the first two digits as a day (the form with "/") is tried first.
    return choose({
        [&] {
            return twoDigits([&](std::uint32_t fd) {
                return twoDigits([&](std::uint32_t fh) {
                    return ch('/', [&] {
                        return twoDigits([&](std::uint32_t td) {
                            // Hours become minutes: "1302/1306" gives fromDay 13, toDay 13,
                            // fromTime 120, toTime 360.
                            return twoDigits([&](std::uint32_t th) { return k(fd, td, fh * 60, th * 60); });
                        });
                    });
                });
            });
        },
        [&] {
            return twoDigits([&](std::uint32_t h1) {
                // Without days: "0206" gives days 0 and 0, with times 120 and 360.
                return twoDigits([&](std::uint32_t h2) { return k(0, 0, h1 * 60, h2 * 60); });
            });
        },
    });
}

Step TafParser::change(const K& k)
{
    // Reads a period and then the group's conditions, and closes the group with its kind and
    // probability.
    auto periodGroup = [&](std::uint32_t kind, std::uint32_t probability) {
        return period([&](std::uint32_t fd, std::uint32_t td, std::uint32_t ft, std::uint32_t tt) {
            return conditions([&] { return appendCurrent(kind, fd, td, ft, tt, probability, k); });
        });
    };
    // An FM group has only a start: fromTime h·60 + m and no end.
    auto fromGroup = [&](std::uint32_t day, std::uint32_t h, std::uint32_t m) {
        return conditions([&] { return appendCurrent(kTafFrom, day, 0, h * 60 + m, 0, 0, k); });
    };
    // "FM" is followed directly by "ddhhmm" or "hhmm": "FM131500" gives day 13 and fromTime 900.
    // "BECMG" and "TEMPO" take a gap and a period. "PROB" takes two digits, a gap and a period:
    // "PROB30 0206" gives probability 30.
    return choose({
        [&] {
            return lit("FM", [&] {
                return choose({
                    [&] {
                        return twoDigits([&](std::uint32_t d) {
                            return twoDigits([&](std::uint32_t h) {
                                return twoDigits([&](std::uint32_t m) { return fromGroup(d, h, m); });
                            });
                        });
                    },
                    [&] {
                        return twoDigits(
                            [&](std::uint32_t h) { return twoDigits([&](std::uint32_t m) { return fromGroup(0, h, m); }); });
                    },
                });
            });
        },
        [&] { return lit("BECMG", [&] { return gap([&] { return periodGroup(kTafBecoming, 0); }); }); },
        [&] { return lit("TEMPO", [&] { return gap([&] { return periodGroup(kTafTempo, 0); }); }); },
        [&] {
            return lit("PROB", [&] {
                return twoDigits([&](std::uint32_t p) { return gap([&] { return periodGroup(kTafProb, p); }); });
            });
        },
    });
}

Step TafParser::changes(const K& k)
{
    // Repeats gap and change until one fails; each change appends one closed group.
    return choose({[&] { return gap([&] { return change([&] { return changes(k); }); }); }, [&] { return k(); }});
}

Step TafParser::pattern(const char* p, const K& k)
{
    // ' ' stands for a gap, '#' for a digit.
    std::size_t at = pos_;
    // Walks the template from pos_ without recording any values and moves pos_ only on a full
    // match. " AMD NOT SKED AFT ##Z" matches " AMD NOT SKED AFT 23Z" with any run of white space
    // between words.
    for (; *p; ++p) {
        const int c = queue_[at].code;
        if (*p == ' ') {
            if (!isWhite(c)) return Step::Fail;
            while (isWhite(queue_[at].code)) ++at;
        } else if (*p == '#') {
            if (c < '0' || c > '9') return Step::Fail;
            ++at;
        } else {
            if (c != static_cast<unsigned char>(*p)) return Step::Fail;
            ++at;
        }
    }
    pos_ = at;
    return k();
}

Step TafParser::amendment(const K& k)
{
    static constexpr const char* kPhrases[] = {
        " NIL AMD",
        " NIL AMD SKED AFT ##Z",
        " NIL AMD SKED ##Z-##Z",
        " AMD NOT SKED AFT ##Z",
        " AMD NOT SKED ##Z-##Z",
        " AMD NOT SKED",
        " AMD LTD TO CLD VIS AND WIND ##Z-##Z",
        " AMD LTD TO CLD VIS AND WIND",
        " AMD LTD TO CLD VIS AND WIND TIL ##Z",
    };
    auto phrase = [&](std::size_t i) { return pattern(kPhrases[i], k); };
    // The phrases are tried in order, so a shorter phrase comes before a longer one with the same
    // start. If the end does not follow " NIL AMD", " NIL AMD SKED AFT ##Z" is tried next. The
    // last alternative reads no phrase.
    return choose({[&] { return phrase(0); }, [&] { return phrase(1); }, [&] { return phrase(2); },
                   [&] { return phrase(3); }, [&] { return phrase(4); }, [&] { return phrase(5); },
                   [&] { return phrase(6); }, [&] { return phrase(7); }, [&] { return phrase(8); },
                   [&] { return k(); }});
}

Step TafParser::report()
{
    // "TAF" gap station gap issue-time [am] gap valid-period initial changes amendment end
    using P = Step (TafParser::*)(const K&);
    static constexpr P kOrder[] = {&TafParser::gap,       &TafParser::station,     &TafParser::gap,
                                   &TafParser::issueTime, &TafParser::am,          &TafParser::gap,
                                   &TafParser::validPeriod, &TafParser::initial,   &TafParser::changes,
                                   &TafParser::amendment, &TafParser::end};
    struct Chain {
        TafParser* self;
        Step from(std::size_t i) const
        {
            if (i == std::size(kOrder)) return self->finish();
            return (self->*kOrder[i])([&] { return from(i + 1); });
        }
    };
    const Chain chain{this};
    // Unlike the METAR chain, the table starts with the gap after "TAF". Each rule takes the next
    // one as its continuation, and finish() follows end().
    return lit("TAF", [&] { return chain.from(0); });
}
