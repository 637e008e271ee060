#pragma once
// The METAR and TAF text parsers of the FIS-B road. Each reads one report text a character at a
// time and fills the report's coded fields. The grammars are ambiguous in a few places; the parser
// tries the alternatives in a fixed order (reading a token before closing a group, with the
// grammars' stated exceptions) and backtracks on a syntax error to the most recent open choice.
// A production marked as committing fixes every choice made before it: a later syntax error
// rejects the text. The fields stored up to the last commit stay in a rejected report.
//
// Hostile radio text could make the backtracking search very long on the thread that must keep
// up with the serial stream, so one parse is bounded: more than kStepBudget choices, or a text of
// more than kMaxTokens tokens, rejects the text like a syntax error.

#include "traffic_wx/metar_report.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace report_parsing {

enum class Step : std::uint8_t { Fail, Done, Abort };

// A non-owning reference to a callable (valid while the referenced callable lives).
template <class Sig>
class Fn;
template <class R, class... A>
class Fn<R(A...)> {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Fn>>>
    Fn(F&& f) noexcept  // NOLINT(google-explicit-constructor): a callable reference converts
        : object_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(a...); })
    {
    }
    R operator()(A... a) const { return call_(object_, a...); }

private:
    void* object_;
    R (*call_)(void*, A...);
};

using K = Fn<Step()>;
using KNum = Fn<Step(std::uint32_t)>;
using KTwo = Fn<Step(std::uint32_t, std::uint32_t)>;
using KThree = Fn<Step(std::uint32_t, std::uint32_t, std::uint32_t)>;
using KWind = Fn<Step(const MetarWind&)>;
using KWeather = Fn<Step(const WeatherGroup&)>;
using KSky = Fn<Step(const SkyLayer&)>;

struct Token {
    int code = 0;            // the character; 0 or negative: end of input
    std::uint8_t value = 0;  // the character, or the digit's value
    std::uint32_t position = 0;
};

}  // namespace report_parsing

// The machinery both parsers share: the token queue, the step budget, ordered choice and the
// productions both grammars have (winds, amounts, weather elements, sky groups).
class BacktrackingTextParser {
public:
    // Real reports take a few hundred choices at most (a forecast of 263 characters: 228; a text of
    // short groups up to the token limit: about 4400); a hostile text stops here, well under a
    // millisecond of the receiving thread.
    static constexpr std::uint32_t kStepBudget = 10000;
    static constexpr std::size_t kMaxTokens = 2048;
    static constexpr std::uint32_t kNumberLimit = 999999999;  // nine digits

    BacktrackingTextParser() = default;
    virtual ~BacktrackingTextParser() = default;
    BacktrackingTextParser(const BacktrackingTextParser&) = delete;
    BacktrackingTextParser& operator=(const BacktrackingTextParser&) = delete;

    // Syntax errors counted over the parser's life.
    std::uint32_t errorCount() const { return errors_; }
    // The choices the last parse took and whether it ran out of budget (tests, benchmarks).
    std::uint32_t lastSteps() const { return steps_; }
    bool lastRanOutOfBudget() const { return budgetHit_; }

protected:
    using Step = report_parsing::Step;
    using K = report_parsing::K;
    using KNum = report_parsing::KNum;
    using KTwo = report_parsing::KTwo;
    using KThree = report_parsing::KThree;
    using KWind = report_parsing::KWind;
    using KWeather = report_parsing::KWeather;
    using KSky = report_parsing::KSky;

    // Starts a parse over the tokens the lexer gives; false when the text is too long.
    bool startParse(report_parsing::Token (*lexOne)(void*), void* lexer);
    int code() const { return queue_[pos_].code; }
    bool isDigit() const { return code() >= '0' && code() <= '9'; }
    bool atEnd() const { return code() <= 0; }

    Step lit(const char* s, const K& k);
    Step ch(int c, const K& k);
    // Exactly n digits as one number.
    Step digits(int n, const KNum& k);
    // A run of digits as one number (saturating at nine digits).
    Step number(const KNum& k);
    // Runs the alternatives in order; the parse state is restored between them.
    Step choose(std::initializer_list<K> alternatives);
    // The rest of the parse may not fail back into earlier choices.
    Step commit(const K& k);
    // One syntax error: counted in the parser and in the report.
    void syntaxError(std::uint8_t& reportErrors);

    // The separator between groups (one space token for METAR, a white-space run for TAF).
    virtual Step sep(const K& k) = 0;
    virtual std::size_t saveState() = 0;
    virtual void restoreState(std::size_t slot) = 0;
    virtual void dropState(std::size_t slot) = 0;
    virtual void keepCommitted() = 0;

    // Shared productions.
    // The optional wind group with its optional variable-direction range, written into target
    // (empty when the group is absent).
    Step windGroup(MetarWind& target, const K& k);
    Step windValue(const KWind& k);
    Step speed(const KNum& k);
    Step gust(const KNum& k);
    Step unit(const K& k);
    Step amount(const KThree& k);
    Step fraction(const KTwo& k);
    Step weatherElement(const KWeather& k);
    Step descriptor(const KNum& k);
    Step phenomenon(const KNum& k);
    Step skyGroup(const KSky& k);
    Step cover(const KNum& k);
    Step cloudType(const KNum& k);
    Step clearSky(const K& k);

    std::vector<report_parsing::Token> queue_;  // the look-ahead queue, kept between parses
    std::size_t pos_ = 0;
    std::uint32_t steps_ = 0;
    std::uint32_t errors_ = 0;
    bool budgetHit_ = false;
    bool anyCommit_ = false;
};

class MetarParser : public BacktrackingTextParser {
public:
    MetarParser() = default;
    ~MetarParser() override = default;
    // Remembers the report and starts the input cursor at its text.
    void setReport(MetarReport* report);
    // 0 when the whole text was accepted, 1 when it was rejected after one "syntax error".
    int parse();
    // The lexer: one token per call; a run of white space reads as one space.
    report_parsing::Token lex();
    // The next token from the look-ahead queue (tests).
    report_parsing::Token nextToken();

private:
    struct Scalars {
        int reportKind = 1;
        char station[5] = {};
        std::uint8_t day = 0, hour = 0, minute = 0, modifier = 0;
        MetarWind wind{};
        std::uint8_t visibilityKind = 0;
        std::uint32_t visibilityWhole = 0, visibilityNumerator = 0, visibilityDenominator = 0;
        std::int8_t temperature = kTemperatureMissing, dewPoint = kTemperatureMissing;
        std::uint16_t altimeter = 0;
    };
    struct Draft {
        Scalars s;
        std::vector<RunwayRange> ranges;
        std::vector<WeatherGroup> weather;
        std::vector<SkyLayer> sky;
    };
    struct Saved {
        std::size_t pos;
        Scalars s;
        std::size_t ranges, weather, sky;
    };
    Step sep(const K& k) override { return ch(' ', k); }
    std::size_t saveState() override;
    void restoreState(std::size_t slot) override;
    void dropState(std::size_t slot) override;
    void keepCommitted() override;
    void store(const Draft& d);
    void setVisibility(std::uint8_t kind, std::uint32_t whole, std::uint32_t numerator, std::uint32_t denominator);

    Step report();
    Step station(const K& k);
    Step obsTime(const K& k);
    Step special(const K& k);
    Step modifier(const K& k);
    Step wind(const K& k);
    // A group of two digits, "/" and two digits from `from` to the current position, followed by
    // the altimeter group ("A" and four digits): the temperature group, never a visibility.
    bool temperatureBeforeAltimeter(std::size_t from) const;
    Step visibility(const K& k);
    Step direction(const K& k);
    Step secondMetres(const K& k);
    Step minus(const KNum& k);
    Step decimal(const K& k);
    Step runwayRange(const K& k);
    Step runway(const K& k);
    Step range(const K& k);
    Step conditions(const K& k);
    Step weatherList(const K& k);
    Step weatherGroup(const K& k);
    Step weatherElements(const K& k);
    Step skyList(const K& k);
    Step temperature(const K& k);
    Step signedTwo(const KNum& k);
    Step dew(const KNum& k);
    Step altimeter(const K& k);
    Step extra(const K& k);
    Step remarks(const K& k);
    Step remarkText(const K& k);
    Step optSpace(const K& k);
    Step end(const K& k);
    Step finish();
    Step plus(const KNum& k);

    MetarReport* report_ = nullptr;
    std::size_t cursor_ = 0;
    std::size_t queueRead_ = 0;
    Draft draft_;
    Draft committed_;
    RunwayRange range_{};
    std::vector<Saved> saved_;
};

class TafParser : public BacktrackingTextParser {
public:
    TafParser() = default;
    ~TafParser() override = default;
    void setReport(TafReport* report);
    // 0 when the whole text was accepted, 1 when it was rejected after one "syntax error".
    int parse();
    // The lexer: one token per character; every white-space character is its own token.
    report_parsing::Token lex();
    report_parsing::Token nextToken();

private:
    struct Header {
        char station[5] = {};
        std::uint8_t issueDay = 0, issueHour = 0, issueMinute = 0, amFlag = 0;
        std::uint8_t fromDay = 0, fromHour = 0, toDay = 0, toHour = 0;
    };
    // Every group's weather and sky lists are ranges of two lists that only grow along a parse
    // path (the conditions being read own them from weatherFrom and skyFrom on), so a saved state
    // holds sizes, like the METAR parser's, and closing a group copies no list; the report's
    // groups get their own lists when the draft is stored.
    struct Closed {
        TafGroup group;  // its own lists stay empty
        std::size_t weatherFrom = 0, weatherTo = 0, skyFrom = 0, skyTo = 0;
    };
    // The fields of the conditions being read, but for their lists.
    struct Conditions {
        MetarWind wind{};
        std::uint16_t windShearHeight = 0;
        MetarWind windShear{};
        std::uint8_t visibilityKind = kVisibilityNone;
        std::uint32_t visibilityWhole = 0, visibilityNumerator = 0, visibilityDenominator = 0;
    };
    struct Draft {
        Header h;
        std::vector<Closed> groups;
        Conditions current;
        std::vector<WeatherGroup> weather;
        std::vector<SkyLayer> sky;
        std::size_t weatherFrom = 0, skyFrom = 0;
    };
    struct Saved {
        std::size_t pos;
        Header h;
        std::size_t groups;
        Conditions current;
        std::size_t weather, sky, weatherFrom, skyFrom;
    };
    Step sep(const K& k) override;
    std::size_t saveState() override;
    void restoreState(std::size_t slot) override;
    void dropState(std::size_t slot) override;
    void keepCommitted() override;
    void store(const Draft& d);

    Step report();
    Step gap(const K& k) { return sep(k); }
    Step station(const K& k);
    Step twoDigits(const KNum& k) { return digits(2, k); }
    Step validPeriod(const K& k);
    Step conditions(const K& k);
    Step wind(const K& k);
    Step visibility(const K& k);
    Step weatherList(const K& k);
    Step weatherGroup(const K& k);
    Step weatherElements(const K& k);
    Step skyList(const K& k);
    Step windShear(const K& k);
    Step changes(const K& k);
    Step change(const K& k);
    Step period(const report_parsing::Fn<Step(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)>& k);
    Step amendment(const K& k);
    Step pattern(const char* p, const K& k);
    Step appendCurrent(std::uint32_t kind, std::uint32_t fromDay, std::uint32_t toDay, std::uint32_t fromTime,
                       std::uint32_t toTime, std::uint32_t probability, const K& k);
    Step finish();
    Step issueTime(const K& k);
    Step am(const K& k);
    Step initial(const K& k);
    Step end(const K& k);

    TafReport* report_ = nullptr;
    std::size_t cursor_ = 0;
    std::size_t queueRead_ = 0;
    Draft draft_;
    Draft committed_;
    std::vector<Saved> saved_;
};
