// The METAR text parser over arbitrary text (the FIS-B road's entry: a new report per text).
// Checked: the result is 0 or 1; a rejected text counts exactly one syntax error; an accepted
// one has a four-character station and no visibility with a zero denominator; the work stays
// within the parse budget.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "traffic_wx/report_parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MetarParser parser;
    MetarReport* report = MetarReport::create();
    report->text.assign(reinterpret_cast<const char*>(data), size);
    parser.setReport(report);
    const std::uint32_t errors = parser.errorCount();
    const int result = parser.parse();
    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(parser.errorCount() == errors + static_cast<std::uint32_t>(result));
    FUZZ_CHECK(parser.lastSteps() <= BacktrackingTextParser::kStepBudget + 1);
    if (result == 0) {
        FUZZ_CHECK(report->station.size() == 4);
        FUZZ_CHECK(report->parseErrors == 0);
        FUZZ_CHECK(report->visibilityKind == 0 || report->visibilityDenominator != 0);
    } else {
        FUZZ_CHECK(report->parseErrors == 1);
    }
    MetarReport::releaseRef(report);
    return 0;
}
