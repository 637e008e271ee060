// test-label: threads
// The checklist page as a pilot opens it on the sample unit: riduzeru runs headless with the
// simulated devices; its script leaves the autopilot's offer, opens the moving map, pages its keys
// to CHECK LIST and opens the first checklist, whose items quote live values (%0% engine speed,
// %24% and %25% oil temperature and pressure, %53% the altimeter setting). The snapshot shows the
// first checklist's items with the simulated engine's values in them.
#include "host/font.h"
#include "host/png.h"

#include "support/sample_unit_test.h"
#include "support/text_in_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace checklist_end_to_end_test {

// Exit on the autopilot's offer, the keys, MAP, two pages on (the fifth key each), CHECK LIST
// (the second key of that page). Each key waits until the screen offers it (the offer comes when
// the simulated servos engage, the map's keys when the map is up), so that a loaded machine only
// runs the script later; the snapshot follows the checklist page's keys.
const char* const kChecklistScript =
    "at 5000 wait F1 HDG ALT\n"
    "at 5000 tap F5\n"
    "at 5800 tap F1\n"
    "at 5800 wait F2 MAP\n"
    "at 6400 tap F2\n"
    "at 6400 wait F4 FIX\n"
    "at 8000 tap F5\n"
    "at 8000 wait F3 SLEW\n"
    "at 9200 tap F5\n"
    "at 9200 wait F2 CHECK LIST\n"
    "at 10000 tap F2\n"
    "at 10000 wait F3 SELECT LIST\n"
    "at 11500 snapshot\n"
    "at 11600 close\n";

// The page writes its lines in the heavy "Tahoma" -16 (weight 900, or 700 where 900 draws too
// wide a "0").
bool showsChecklistText(const host::Image& image, const std::wstring& text)
{
    for (int weight : {900, 700}) {
        host::FontSpec spec;
        spec.face = L"Tahoma";
        spec.height = -16;
        spec.weight = weight;
        if (testsupport::imageShowsText(image, text, host::createFont(spec))) return true;
    }
    return false;
}

class ChecklistEndToEndTest : public testsupport::SampleUnitTest {};

TEST_F(ChecklistEndToEndTest, TheFirstChecklistShowsTheEnginesLiveValues)
{
    ASSERT_EQ(runScript(kChecklistScript, "--host-run-ms=120000"), 0);
    const std::vector<std::filesystem::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 1u);
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::readPng(shots[0].string(), image, error)) << error;
    // The simulated aircraft's engine at cruise power turns at 2200 RPM with its oil at 185 F and
    // 65 psi; the altimeter is set to 29.92.
    EXPECT_TRUE(showsChecklistText(image, L"3.  Engine run-up 2200 RPM")) << shots[0];
    EXPECT_TRUE(showsChecklistText(image, L"4.  Oil temperature 185, pressure 65")) << shots[0];
    EXPECT_TRUE(showsChecklistText(image, L"5.  Altimeter SET (29.92)")) << shots[0];
}

}  // namespace checklist_end_to_end_test
