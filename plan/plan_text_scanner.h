#pragma once
// The table-driven scanner of plan text files: "FPL" lines (a plan number) and "FWP" lines (a
// waypoint with identifier, latitude and longitude), fed in chunks of any size; its state carries
// over between them. Lines it does not recognise from their first character on are skipped.
//
// Fields may run over several lines (blanks include line ends); only after the number of an FPL
// record and after the longitude of an FWP record does a line end close the record. Digit runs
// stop growing after 9 digits, so no value overflows; a waypoint beyond 90 or 180 degrees is not
// handed on.

#include <cstddef>
#include <cstdint>

class RouteImportTarget;

class PlanTextScanner {
public:
    // Record kinds.
    static constexpr int kNone = 0;
    static constexpr int kPlan = 1;      // "FPL"
    static constexpr int kWaypoint = 2;  // "FWP"
    // Digits a number, degrees, combined or minutes value takes at most.
    static constexpr int kMaxDigits = 9;
    static constexpr std::size_t kMaxIdentifier = 8;

    explicit PlanTextScanner(RouteImportTarget& target) : target_(target) {}

    void feed(const char* data, std::size_t n);
    // The end of the file: a record that stands complete but for its line end is handed on.
    void finish();

    int state() const { return state_; }

    // Actions of the transitions (public for the table).
    enum Action : std::uint8_t {
        kNoAction,
        kKindNone,
        kKindPlan,
        kKindWaypoint,
        kNumberFirst,
        kNumberDigit,
        kEmit,
        kSkipLine,
        kIdentStart,
        kIdentAppend,
        kIdentEnd,
        kLatitudeSign,
        kLongitudeSign,
        kStartDegrees,
        kDegreesDigit,
        kSplitCombined,
        kMinutesDigit,
        kFractionDigit,
        kLatitudeValue,
        kLongitudeValue,
        kLongitudeEmit,
        kFractionDigitLongitude,
    };

private:
    void step(char c);
    void act(Action a, char c);
    double value() const;
    void emit();

    RouteImportTarget& target_;
    int state_ = 1;
    int kind_ = kNone;
    std::uint32_t number_ = 0;
    int numberDigits_ = 0;
    char ident_[kMaxIdentifier + 1] = {};
    std::size_t identLength_ = 0;
    std::uint32_t degrees_ = 0;
    int degreesDigits_ = 0;
    std::uint32_t combined_ = 0;
    int combinedDigits_ = 0;
    std::uint32_t minutes_ = 0;
    int minutesDigits_ = 0;
    std::uint32_t divisor_ = 1;
    int sign_ = 1;
    double lat_ = 0.0;
    double lon_ = 0.0;
};
