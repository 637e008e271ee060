// The TAF text parser over arbitrary text. Checked: the result is 0 or 1 with one syntax error
// per rejection; an accepted forecast starts with its initial group and no group keeps a
// visibility with a zero denominator; the work stays within the parse budget.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "traffic_wx/report_parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TafParser parser;
    TafReport* report = TafReport::create();
    report->text.assign(reinterpret_cast<const char*>(data), size);
    parser.setReport(report);
    const std::uint32_t errors = parser.errorCount();
    const int result = parser.parse();
    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(parser.errorCount() == errors + static_cast<std::uint32_t>(result));
    FUZZ_CHECK(parser.lastSteps() <= BacktrackingTextParser::kStepBudget + 1);
    if (result == 0) {
        FUZZ_CHECK(!report->groups.empty() && report->groups[0].kind == 0);
        for (const TafGroup& g : report->groups)
            FUZZ_CHECK(g.visibilityKind == 0 || g.visibilityDenominator != 0);
    }
    TafReport::releaseRef(report);
    return 0;
}
