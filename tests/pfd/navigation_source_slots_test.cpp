// The navigation source's table and choice: one row per kind of slot (ARINC, relayed, analog,
// relayed analog and its precedence rule) with the record gCdi shows, the SL30 slots from a radio's
// readings, the GPS deviation formulas, and what the external navigator reports
// (getArincNavSource, isArincNavSourceSelected).

#include "nav_source_fixture.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace navtest;

void arincLocalizer(int setting, float khz, float lateral, float vertical)
{
    // Frequency, localizer and glideslope share one stamp, so they age together. The setting picks
    // the receiver: 1 for NAV1, 2 for NAV2, 0 for off, as the rows show.
    const host::Tick now = host::tick();
    gArincVorIlsInputs = setting;
    arincFrequency(khz, now);
    arincLocalizerValue(lateral, now);
    arincGlideslopeValue(vertical, now);
}

// Relayed VOR/ILS data; a negative omnibearing sends none.
void relayed(ReceivedVorIls& d, float khz, float lateral, float omnibearing)
{
    // present must be set or the slot ignores the block. The glideslope is never fed here, so the
    // relayed localizer rows expect vertical 0 and invalid.
    const host::Tick now = host::tick();
    d.present = true;
    setValue(d.frequency, khz, now);
    setValue(d.localizer, lateral, now);
    if (omnibearing >= 0.0f) setValue(d.omnibearing, omnibearing, now);
}

void gpsDeviation(ReceivedGpsDeviation& d, float crossTrack, float lateralScale, float vertical, float verticalScale)
{
    const host::Tick now = host::tick();
    // Fresh relayed GPS guidance; the GpsCase formulas turn these four values into the record's
    // integer deviations.
    setValue(d.crossTrack, crossTrack, now);
    setValue(d.lateralFullScale, lateralScale, now);
    setValue(d.verticalDeviation, vertical, now);
    setValue(d.verticalFullScale, verticalScale, now);
}

// An analog block (this display's outputs or a relayed copy) with deviations and its flags.
template <typename Block>
void analog(Block& b, int lateral, bool lateralValid, int vertical, bool verticalValid)
{
    // valid covers the whole block. The per-axis flags are set separately so a row can leave
    // either axis flagless, and the discretes are left for each row to set.
    b.valid = true;
    b.lateralDeviation = lateral;
    b.lateralValid = lateralValid;
    b.verticalDeviation = vertical;
    b.verticalValid = verticalValid;
}

// What gCdi shows after one frame.
struct Shown {
    bool found;
    int slot;  // 1..17, the record shown
    int source, kind;
    bool analog;
    int lateral;
    bool lateralValid;
    int vertical;
    bool verticalValid;
    int frequency;
    bool to, from;
    bool onScales;
    int courseReminder;
};

// One table row: the source to choose, a captureless lambda (converted to a function pointer) that
// feeds the inputs, and what gCdi must show.
struct SlotCase {
    const char* name;
    int navSource;
    void (*feed)();
    Shown expected;
};

class SlotTable : public NavSourceFixture, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SlotTable, ChoosesAndCopies)
{
    const SlotCase& c = GetParam();
    gNavSource = c.navSource;
    // Every row runs with a 090 selected course, which the VOR rows measure their deviation
    // against.
    gSelectedCourse = 90.0f * kDeg;
    c.feed();
    // The 100 advance leaves fresh inputs fresh, and a stamp back-dated by 2000 becomes 2100 old
    // at the update.
    frame(100);
    const Shown& e = c.expected;
    const CdiOutput& cdi = gCdi;
    ASSERT_EQ(cdi.found.load(), e.found);
    // With no record, only the three flags are checked; NoRecordKeepsSourceAndKindAndClearsTheRest
    // covers the other fields.
    if (!e.found) {
        EXPECT_FALSE(cdi.lateralValid.load());
        EXPECT_FALSE(cdi.verticalValid.load());
        EXPECT_FALSE(cdi.showOnPfdScales.load());
        return;
    }
    // slot counts from 1, while gNavSourceRecords is indexed from 0.
    EXPECT_TRUE(gNavSourceRecords[e.slot - 1].valid) << "slot " << e.slot;
    // The shown record must be the first valid one for the source in table order. No lower slot
    // may hold a valid record for that source, which is how the precedence rows (ARINC before
    // relayed, relayed analog over local) are checked.
    for (int i = 0; i < e.slot - 1; ++i) {
        const NavSourceRecord& r = gNavSourceRecords[i];
        EXPECT_FALSE(r.valid && r.source == c.navSource) << "an earlier slot " << i + 1 << " for the source";
    }
    EXPECT_EQ(cdi.source.load(), e.source);
    EXPECT_EQ(cdi.kind.load(), e.kind);
    // isLocalizer follows the kind; it is not a separate input.
    EXPECT_EQ(cdi.isLocalizer.load(), e.kind == kNavKindLocalizer);
    EXPECT_EQ(cdi.analog.load(), e.analog);
    EXPECT_EQ(cdi.lateralDeviation.load(), e.lateral);
    EXPECT_EQ(cdi.lateralValid.load(), e.lateralValid);
    EXPECT_EQ(cdi.verticalDeviation.load(), e.vertical);
    EXPECT_EQ(cdi.verticalValid.load(), e.verticalValid);
    EXPECT_EQ(cdi.frequency.load(), e.frequency);
    EXPECT_EQ(cdi.to.load(), e.to);
    EXPECT_EQ(cdi.from.load(), e.from);
    EXPECT_EQ(cdi.showOnPfdScales.load(), e.onScales);
    EXPECT_EQ(cdi.courseReminder.load(), e.courseReminder);
}

// Short names keep each table row on one line.
constexpr int L = kNavKindLocalizer, V = kNavKindVor, G = kNavKindGps;
constexpr int N1 = kNavNav1, N2 = kNavNav2, G1 = kNavGps1, G2 = kNavGps2;
// kNone means no record is shown; for it, only found and the three flags are checked.
constexpr Shown kNone{false, 0, 0, 0, false, 0, false, 0, false, 0, false, false, false, 0};

// Slot numbers, as the rows show: 1 ARINC localizer, 2 and 3 relayed NAV1 and NAV2 localizers, 6
// local analog localizer, 7 relayed analog localizer, 8 ARINC VOR, 9 relayed VOR, 12 and 13 local
// and relayed analog VOR, 14 ARINC GPS, 15 relayed GPS, 16 and 17 local and relayed analog GPS. In
// the one-line rows: -15.5 truncates to -15, setting 0 turns the ARINC inputs off, a NaN lateral
// gives value 0 with its flag false, and relayed GPS2 -0.5 over 2.0 gives 50.
INSTANTIATE_TEST_SUITE_P(
    Slots, SlotTable,
    ::testing::Values(
        // ARINC VOR/ILS, by the "ARINC VOR/ILS Inputs" setting.
        SlotCase{"arincLocalizerNav1", N1, [] { arincLocalizer(1, 110300.0f, 40.0f, -30.0f); },
                 {true, 1, N1, L, false, 40, true, -30, true, 110300, false, false, false, 0}},
        SlotCase{"arincLocalizerNav2", N2, [] { arincLocalizer(2, 108900.0f, -15.5f, 0.0f); },
                 {true, 1, N2, L, false, -15, true, 0, true, 108900, false, false, false, 0}},
        SlotCase{"arincInputsOff", N1, [] { arincLocalizer(0, 110300.0f, 40.0f, 0.0f); }, kNone},
        SlotCase{"arincStaleGlideslope", N1,
                 [] {
                     arincLocalizer(1, 110300.0f, 40.0f, -30.0f);
                     // The glideslope stamp is 2100 old at the update. The vertical flag goes
                     // false, yet -30 is still copied, and the localizer keeps the record valid.
                     gArincData.gsTick = host::tick() - 2000;
                 },
                 {true, 1, N1, L, false, 40, true, -30, false, 110300, false, false, false, 0}},
        SlotCase{"arincFlaggedLocalizer", N1,
                 [] {
                     arincLocalizer(1, 110300.0f, 40.0f, -30.0f);
                     // A cleared valid word drops only the lateral flag; the value 40 is still
                     // shown.
                     gArincData.locValid = 0;
                 },
                 {true, 1, N1, L, false, 40, false, -30, true, 110300, false, false, false, 0}},
        SlotCase{"arincVorTo", N1,
                 [] {
                     arincLocalizer(1, 113900.0f, 0.0f, 0.0f);
                     // Adding an omnibearing makes the record a VOR in slot 8. 100.5 against the
                     // 090 course is 10.5 degrees off, and the expected 210 is 20 per degree,
                     // flagged TO.
                     arincOmnibearing(100.5f, host::tick());
                     // This setting is what turns on showOnPfdScales: true here, false in
                     // arincVorFrom.
                     gShowVorCdiLocalizer = 1;
                 },
                 {true, 8, N1, V, false, 210, true, 0, false, 113900, true, false, true, 0}},
        SlotCase{"arincVorFrom", N1,
                 [] {
                     arincLocalizer(1, 113900.0f, 0.0f, 0.0f);
                     // 280.5 lies on the reciprocal side of the course, so the row expects FROM
                     // and the sign flips to -210.
                     arincOmnibearing(280.5f, host::tick());
                 },
                 {true, 8, N1, V, false, -210, true, 0, false, 113900, false, true, false, 0}},
        SlotCase{"arincVorOnlyForItsReceiver", N2,
                 [] {
                     // The ARINC VOR follows the setting's receiver. Setting 1 serves only NAV1,
                     // so a NAV2 choice finds nothing.
                     arincLocalizer(1, 113900.0f, 0.0f, 0.0f);
                     arincOmnibearing(100.5f, host::tick());
                 },
                 kNone},
        // Relayed by another display.
        SlotCase{"relayedLocalizerNav2", N2, [] { relayed(gRelayedVorIls[1], 109500.0f, -25.0f, -1.0f); },
                 {true, 3, N2, L, false, -25, true, 0, false, 109500, false, false, false, 0}},
        SlotCase{"relayedLocalizerNotReported", N2,
                 [] {
                     relayed(gRelayedVorIls[1], 109500.0f, -25.0f, -1.0f);
                     // present false hides the block, even though all its values are valid and
                     // fresh.
                     gRelayedVorIls[1].present = false;
                 },
                 kNone},
        SlotCase{"relayedNotANumberIsNoDeviation", N1,
                 [] { relayed(gRelayedVorIls[0], 109500.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f); },
                 {true, 2, N1, L, false, 0, false, 0, false, 109500, false, false, false, 0}},
        SlotCase{"relayedVorNav1", N1, [] { relayed(gRelayedVorIls[0], 115000.0f, 0.0f, 280.5f); },
                 {true, 9, N1, V, false, -210, true, 0, false, 115000, false, true, false, 0}},
        SlotCase{"arincBeforeRelayed", N1,
                 [] {
                     relayed(gRelayedVorIls[0], 109500.0f, -25.0f, -1.0f);
                     // Both an ARINC and a relayed NAV1 localizer are fed. ARINC's slot 1 comes
                     // before relayed slot 2, so the ARINC values are shown.
                     arincLocalizer(1, 110300.0f, 40.0f, -30.0f);
                 },
                 {true, 1, N1, L, false, 40, true, -30, true, 110300, false, false, false, 0}},
        // GPS.
        SlotCase{"arincGps1", G1,
                 [] {
                     // Input 1 routes the ARINC GPS guidance to GPS1. The show setting decides
                     // onScales here; relayedGps2 shows its GPS record without it.
                     gArincGpsInput = 1;
                     gShowGpsCdiLocGs = 1;
                     // 0.25 / 1.0 x -200 gives -50; 75 x -200 is -15000, and / 150 gives -100.
                     arincGps(0.25f, 1.0f, 75.0f, 150.0f);
                 },
                 {true, 14, G1, G, false, -50, true, -100, true, 0, false, false, true, 0}},
        SlotCase{"arincGpsInputForTheOtherGps", G2,
                 [] {
                     gArincGpsInput = 1;
                     // Input 1 feeds only GPS1, so a GPS2 choice finds no slot.
                     arincGps(0.25f, 1.0f, 75.0f, 150.0f);
                 },
                 kNone},
        SlotCase{"relayedGps2", G2, [] { gpsDeviation(gRelayedGpsDeviation[1], -0.5f, 2.0f, 0.0f, 0.0f); },
                 {true, 15, G2, G, false, 50, true, 0, false, 0, false, false, false, 0}},
        SlotCase{"gpsSlotsOnlyForAGpsSource", N1,
                 [] {
                     gArincGpsInput = 1;
                     // GPS data fills no slot while a NAV receiver is the chosen source.
                     arincGps(0.25f, 1.0f, 75.0f, 150.0f);
                 },
                 kNone},
        // Analog inputs, this display's.
        SlotCase{"analogLocalizerNav2", N2,
                 [] {
                     // Analog setting 2 ties the local inputs to NAV2. With no active channel
                     // assigned, ilsTuned alone gives a localizer in slot 6, with the analog flag
                     // set and frequency 0.
                     gAnalogVorIlsInputs = 2;
                     analog(ownAnalog, 60, true, -40, true);
                     ownAnalog.ilsTuned = true;
                 },
                 {true, 6, N2, L, true, 60, true, -40, true, 0, false, false, false, 0}},
        SlotCase{"analogLocalizerNeedsItsActiveInput", N1,
                 [] {
                     gAnalogVorIlsInputs = 1;
                     analog(ownAnalog, 60, true, -40, true);
                     ownAnalog.ilsTuned = true;
                     // Once the active-input channel is assigned, ilsTuned is not enough:
                     // vorIlsActive must also be set, and here it is not.
                     ownAnalog.hasVorIlsActiveChannel = true;
                 },
                 kNone},
        SlotCase{"analogLocalizerByExt2", N1,
                 [] {
                     // Second-navigator setting 1 ties that navigator's inputs to NAV1. ilsTuned2,
                     // its channel and vorIlsActive2 make the localizer, while gAnalogVorIlsInputs
                     // stays 0.
                     gAnalogExt2NavMode = 1;
                     analog(ownAnalog, 60, true, -40, false);
                     ownAnalog.ilsTuned2 = true;
                     ownAnalog.hasVorIlsActive2Channel = true;
                     ownAnalog.vorIlsActive2 = true;
                 },
                 {true, 6, N1, L, true, 60, true, -40, false, 0, false, false, false, 0}},
        SlotCase{"analogVorRemindsOfTheCourse", N1,
                 [] {
                     // A local analog VOR: the vertical 30 is copied but is never valid for a VOR,
                     // and the course reminder starts at 2.
                     gAnalogVorIlsInputs = 1;
                     analog(ownAnalog, -70, true, 30, true);
                     ownAnalog.vorIlsActive = true;
                 },
                 {true, 12, N1, V, true, -70, true, 30, false, 0, false, false, false, 2}},
        SlotCase{"analogVorNotWhileIlsTuned", N1,
                 [] {
                     gAnalogVorIlsInputs = 1;
                     analog(ownAnalog, -70, true, 30, true);
                     ownAnalog.vorIlsActive = true;
                     // ilsTuned together with the assigned active input turns the same inputs into
                     // a localizer in slot 6, so the vertical now counts.
                     ownAnalog.ilsTuned = true;
                     ownAnalog.hasVorIlsActiveChannel = true;
                 },
                 {true, 6, N1, L, true, -70, true, 30, true, 0, false, false, false, 0}},
        SlotCase{"analogGps2", G2,
                 [] {
                     // The second GPS discrete alone makes a GPS2 record in slot 16, with no
                     // setting involved.
                     analog(ownAnalog, 20, true, -10, true);
                     ownAnalog.gpsActive2 = true;
                 },
                 {true, 16, G2, G, true, 20, true, -10, true, 0, false, false, false, 0}},
        SlotCase{"analogGps1NeedsItsOwnInput", G1,
                 [] {
                     // That discrete never stands in for GPS1.
                     analog(ownAnalog, 20, true, -10, true);
                     ownAnalog.gpsActive2 = true;
                 },
                 kNone},
        // Analog inputs of another display, with that display's settings.
        SlotCase{"relayedAnalogLocalizer", N2,
                 [] {
                     analog(gRelayedAnalogNav, 35, true, 5, true);
                     // The relayed block carries the other display's setting. Setting 2 ties it to
                     // NAV2, and with ilsTuned it fills slot 7.
                     gRelayedAnalogNav.analogVorIlsInputs = 2;
                     gRelayedAnalogNav.ilsTuned = true;
                 },
                 {true, 7, N2, L, true, 35, true, 5, true, 0, false, false, false, 0}},
        SlotCase{"relayedAnalogWinsOverAFlaglessLocal", N1,
                 [] {
                     gAnalogVorIlsInputs = 1;
                     // A local localizer with both flags off loses to a relayed one for the same
                     // receiver that has a valid lateral. Slot 7 is shown, and the earlier-slot
                     // check means slot 6 must not be valid for NAV1.
                     analog(ownAnalog, 99, false, 99, false);
                     ownAnalog.ilsTuned = true;
                     analog(gRelayedAnalogNav, 35, true, 5, false);
                     gRelayedAnalogNav.analogVorIlsInputs = 1;
                     gRelayedAnalogNav.ilsTuned = true;
                 },
                 {true, 7, N1, L, true, 35, true, 5, false, 0, false, false, false, 0}},
        SlotCase{"localAnalogWithAVerticalDeviationStays", N1,
                 [] {
                     gAnalogVorIlsInputs = 1;
                     // A valid local vertical is enough to keep the local record in slot 6, with
                     // its flagless lateral 99.
                     analog(ownAnalog, 99, false, 12, true);
                     ownAnalog.ilsTuned = true;
                     analog(gRelayedAnalogNav, 35, true, 5, false);
                     gRelayedAnalogNav.analogVorIlsInputs = 1;
                     gRelayedAnalogNav.ilsTuned = true;
                 },
                 {true, 6, N1, L, true, 99, false, 12, true, 0, false, false, false, 0}},
        SlotCase{"relayedAnalogOfAnotherSourceLoses", N1,
                 [] {
                     gAnalogVorIlsInputs = 1;
                     analog(ownAnalog, 99, false, 99, false);
                     ownAnalog.ilsTuned = true;
                     analog(gRelayedAnalogNav, 35, true, 5, false);
                     // Relayed setting 2 serves NAV2, so for NAV1 the flagless local record stays.
                     gRelayedAnalogNav.analogVorIlsInputs = 2;
                     gRelayedAnalogNav.ilsTuned = true;
                 },
                 {true, 6, N1, L, true, 99, false, 99, false, 0, false, false, false, 0}},
        SlotCase{"relayedAnalogWithoutFlagsLoses", N1,
                 [] {
                     gAnalogVorIlsInputs = 1;
                     analog(ownAnalog, 99, false, 99, false);
                     ownAnalog.ilsTuned = true;
                     // A relayed block with both flags off does not replace the local record.
                     analog(gRelayedAnalogNav, 35, false, 5, false);
                     gRelayedAnalogNav.analogVorIlsInputs = 1;
                     gRelayedAnalogNav.ilsTuned = true;
                 },
                 {true, 6, N1, L, true, 99, false, 99, false, 0, false, false, false, 0}},
        SlotCase{"relayedAnalogVorWinsOverALocalWithoutLateral", N2,
                 [] {
                     gAnalogVorIlsInputs = 2;
                     // For a VOR only the lateral counts. The local valid vertical does not keep
                     // the local record, and the relayed VOR takes slot 13 with a reminder of 2.
                     analog(ownAnalog, 99, false, 99, true);
                     ownAnalog.vorIlsActive = true;
                     analog(gRelayedAnalogNav, -45, true, 0, false);
                     gRelayedAnalogNav.analogVorIlsInputs = 2;
                     gRelayedAnalogNav.vorIlsActive = true;
                 },
                 {true, 13, N2, V, true, -45, true, 0, false, 0, false, false, false, 2}},
        SlotCase{"relayedAnalogGpsWinsOverAFlaglessLocal", G1,
                 [] {
                     analog(ownAnalog, 99, false, 99, false);
                     ownAnalog.gpsActive = true;
                     // For GPS, a relayed valid vertical alone is enough to beat a flagless local
                     // record.
                     analog(gRelayedAnalogNav, 0, false, -60, true);
                     gRelayedAnalogNav.gpsActive = true;
                 },
                 {true, 17, G1, G, true, 0, false, -60, true, 0, false, false, false, 0}},
        // With GPS chosen and "Show GPS CDI on Loc/GS" off, a NAV1 record stands in; never NAV2.
        SlotCase{"gps1ShowsTheNav1Localizer", G1,
                 [] {
                     // With GPS1 chosen and the show setting off, the ARINC NAV1 localizer in slot
                     // 1 is shown under source N1, even though GPS data is fed. A NAV2 localizer
                     // never stands in, as the next row checks.
                     arincLocalizer(1, 110300.0f, 40.0f, -30.0f);
                     gArincGpsInput = 1;
                     arincGps(0.25f, 1.0f, 75.0f, 150.0f);
                 },
                 {true, 1, N1, L, false, 40, true, -30, true, 110300, false, false, false, 0}},
        SlotCase{"gps1NeverShowsNav2", G1, [] { arincLocalizer(2, 110300.0f, 40.0f, -30.0f); }, kNone}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavSourceFixture, NoRecordKeepsSourceAndKindAndClearsTheRest)
{
    gNavSource = kNavNav1;
    arincLocalizer(1, 110300.0f, 40.0f, -30.0f);
    frame(100);
    ASSERT_TRUE(gCdi.found.load());
    // Dropping all ARINC data leaves no record. gCdi keeps the last source and kind, but
    // isLocalizer, the deviations and the frequency go to zero.
    resetArincData();
    frame(100);
    EXPECT_FALSE(gCdi.found.load());
    EXPECT_EQ(gCdi.source.load(), kNavNav1);
    EXPECT_EQ(gCdi.kind.load(), kNavKindLocalizer);
    EXPECT_FALSE(gCdi.isLocalizer.load());
    EXPECT_EQ(gCdi.lateralDeviation.load(), 0);
    EXPECT_EQ(gCdi.verticalDeviation.load(), 0);
    EXPECT_EQ(gCdi.frequency.load(), 0);
}

TEST_F(NavSourceFixture, CourseReminderStaysConfirmedUntilTheRecordGoes)
{
    gNavSource = kNavNav1;
    gAnalogVorIlsInputs = 1;
    analog(ownAnalog, 10, true, 0, false);
    ownAnalog.vorIlsActive = true;
    frame(100);
    // A local analog VOR asks for the course with a reminder of 2.
    EXPECT_EQ(gCdi.courseReminder.load(), 2);
    gCdi.courseReminder = 1;  // the pilot set the course
    frame(100);
    // While the record stays, the update does not push the reminder back to 2.
    EXPECT_EQ(gCdi.courseReminder.load(), 1);
    // Invalidating the analog block removes the record, and the reminder clears to 0.
    ownAnalog.valid = false;
    frame(100);
    EXPECT_EQ(gCdi.courseReminder.load(), 0);
}

// The GPS deviation formulas: lateral = trunc(cross-track / full scale x -200); vertical =
// trunc(trunc(deviation x -200) / full scale). A full scale of 0 or less gives none. The ARINC and
// the relayed GPS slots share them; the table runs on the relayed GPS1 slot, whose copy carries
// fractional and out-of-range values (this display's own label 117 is a whole number).
struct GpsCase {
    const char* name;
    float crossTrack, lateralScale, vertical, verticalScale;
    bool verticalStale;
    bool lateralValid;
    int lateral;
    bool verticalValid;
    int verticalDeviation;
};

class GpsDeviation : public NavSourceFixture, public ::testing::WithParamInterface<GpsCase> {};

TEST_P(GpsDeviation, Formulas)
{
    const GpsCase& c = GetParam();
    gNavSource = kNavGps1;
    gShowGpsCdiLocGs = 1;
    // gCdi.verticalValid is also compared at the end, so this record must be the one gCdi shows.
    gpsDeviation(gRelayedGpsDeviation[0], c.crossTrack, c.lateralScale, c.vertical, c.verticalScale);
    // Back-dated by 2000, the vertical is 2100 old at the update, which drops only that half.
    if (c.verticalStale) gRelayedGpsDeviation[0].verticalDeviation.tick = host::tick() - 2000;
    frame(100);
    // Index 14 is slot 15, the relayed GPS slot.
    const NavSourceRecord& r = gNavSourceRecords[14];
    // The record is valid when either half is.
    EXPECT_EQ(r.valid, c.lateralValid || c.verticalValid);
    EXPECT_EQ(r.lateralValid, c.lateralValid);
    EXPECT_EQ(r.verticalValid, c.verticalValid);
    // Values are checked only for valid halves.
    if (c.lateralValid) {
        EXPECT_EQ(r.lateralDeviation, c.lateral);
    }
    if (c.verticalValid) {
        EXPECT_EQ(r.verticalDeviation, c.verticalDeviation);
    }
    EXPECT_EQ(gCdi.verticalValid.load(), c.verticalValid);
}

// Traces: -0.1 / 0.3 x -200 = 66.7, truncated to 66; -30 x -200 = 6000, / 60 = 100. 10.7 x -200 =
// -2140, / 3 = -713.3, truncated to -713. 0.0049 x -200 = -0.98, truncated to 0. A zero lateral
// scale drops only the lateral, leaving 15 x -200 / 150 = -20. 1e30 / 1e-30 overflows a float, so
// neither half is valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, GpsDeviation,
    ::testing::Values(GpsCase{"halfScaleBothWays", 0.5f, 1.0f, 75.0f, 150.0f, false, true, -100, true, -100},
                      GpsCase{"belowThePathIsPositive", -0.1f, 0.3f, -30.0f, 60.0f, false, true, 66, true, 100},
                      GpsCase{"truncatedTwice", 0.0f, 1.0f, 10.7f, 3.0f, false, true, 0, true, -713},
                      GpsCase{"tinyVerticalIsZero", 0.0f, 1.0f, 0.0049f, 50.0f, false, true, 0, true, 0},
                      GpsCase{"verticalScaleZero", 0.1f, 1.0f, 10.0f, 0.0f, false, true, -20, false, 0},
                      GpsCase{"verticalScaleNegative", 0.1f, 1.0f, 10.0f, -5.0f, false, true, -20, false, 0},
                      GpsCase{"lateralScaleZeroVerticalStands", 0.1f, 0.0f, 15.0f, 150.0f, false, false, 0, true, -20},
                      GpsCase{"staleVerticalLateralStands", 0.1f, 1.0f, 15.0f, 150.0f, true, true, -20, false, 0},
                      GpsCase{"hugeValuesAreNoDeviation", 1e30f, 1e-30f, 1e30f, 1e-30f, false, false, 0, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The ARINC GPS slot reads gArincData: a whole vertical deviation, scales as received, and a
// guidance word flagged off (its tick cleared) drops that half.
TEST_F(NavSourceFixture, ArincGpsSlotReadsTheReceivedGuidance)
{
    gNavSource = kNavGps1;
    gArincGpsInput = 1;
    gShowGpsCdiLocGs = 1;
    // 0.5 / 1.0 x -200 gives -100; 75 x -200 / 150 gives -100.
    arincGps(0.5f, 1.0f, 75.0f, 150.0f);
    frame(100);
    // Index 13 is slot 14, the ARINC GPS slot.
    const NavSourceRecord& r = gNavSourceRecords[13];
    EXPECT_TRUE(r.lateralValid);
    EXPECT_EQ(r.lateralDeviation, -100);
    EXPECT_TRUE(r.verticalValid);
    EXPECT_EQ(r.verticalDeviation, -100);
    // A zero tick drops only the vertical half.
    gArincData.verticalDeviationTick = 0;
    frame(100);
    EXPECT_TRUE(gNavSourceRecords[13].lateralValid);
    EXPECT_FALSE(gNavSourceRecords[13].verticalValid);
    // frame(0) keeps the cross-track age at exactly 2000, which already counts as stale. That
    // drops the lateral too, and with neither half valid the record is invalid.
    gArincData.crossTrackTick = host::tick() - 2000;
    frame(0);
    EXPECT_FALSE(gNavSourceRecords[13].valid);
}

// The SL30 slots, from what a radio's getters return.
TEST(Sl30Slots, LocalizerWhileTheRadioReportsOneTuned)
{
    // Readings as an SL30 radio reports them, passed straight to the builder without the fixture
    // or an update pass.
    Sl30NavReadings in;
    in.indications = true;
    in.localizer = true;
    in.lateral = -35;
    in.lateralValid = true;
    in.vertical = 80;
    in.verticalValid = false;
    in.hasFrequency = true;
    in.frequency = 111500;
    NavSourceRecord r;
    // The localizer record copies the radio's values and flags unchanged, including the invalid
    // vertical 80.
    buildSl30LocalizerRecord(r, in, kNavNav2);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.source, kNavNav2);
    EXPECT_EQ(r.kind, kNavKindLocalizer);
    EXPECT_FALSE(r.analog);
    EXPECT_EQ(r.lateralDeviation, -35);
    EXPECT_TRUE(r.lateralValid);
    EXPECT_EQ(r.verticalDeviation, 80);
    EXPECT_FALSE(r.verticalValid);
    EXPECT_EQ(r.frequency, 111500);

    in.localizer = false;  // a VOR tuned
    // Rebuilding the same record clears valid and lateralValid, so nothing from the previous build
    // keeps it shown.
    buildSl30LocalizerRecord(r, in, kNavNav2);
    EXPECT_FALSE(r.valid);
    EXPECT_FALSE(r.lateralValid);
    in.localizer = true;
    in.indications = false;  // no data from the radio
    // With indications off the record is invalid, even though localizer is still set.
    buildSl30LocalizerRecord(r, in, kNavNav2);
    EXPECT_FALSE(r.valid);
}

struct Sl30VorCase {
    const char* name;
    int obsSource;  // 0 EFIS Course Knob, 1 SL30 NAV Head
    int navSource;
    Sl30NavReadings in;
    // The expected record; deviation and TO/FROM are checked only when it is valid.
    bool valid;
    int lateral;
    bool to, from;
    int frequency;
};

class Sl30Vor : public ::testing::TestWithParam<Sl30VorCase> {
protected:
    // Sl30Vor runs without the fixture, so it puts the two globals it writes back to the values
    // resetNavSourceWorld gives them.
    void TearDown() override
    {
        gSl30ObsSource = 1;
        gSelectedCourse = 0.0f;
    }
};

TEST_P(Sl30Vor, Record)
{
    const Sl30VorCase& c = GetParam();
    gSl30ObsSource = c.obsSource;
    // With OBS source 0, the radial rows measure their deviation from this 090 course.
    gSelectedCourse = 90.0f * kDeg;
    NavSourceRecord r;
    buildSl30VorRecord(r, c.in, c.navSource);
    EXPECT_EQ(r.kind, kNavKindVor);
    EXPECT_EQ(r.source, c.navSource);
    EXPECT_EQ(r.valid, c.valid);
    // lateralValid tracks valid, and a VOR record never has a valid vertical.
    EXPECT_EQ(r.lateralValid, c.valid);
    EXPECT_FALSE(r.verticalValid);
    EXPECT_EQ(r.frequency, c.frequency);
    if (!c.valid) return;
    EXPECT_EQ(r.lateralDeviation, c.lateral);
    EXPECT_EQ(r.to, c.to);
    EXPECT_EQ(r.from, c.from);
}

// Radial readings in tenths of a degree, with a frequency, so these rows expect 113900.
Sl30NavReadings radial(int tenths, bool valid = true)
{
    Sl30NavReadings in;
    in.hasFrequency = true;
    in.frequency = 113900;
    in.radials = true;
    in.radialTenths = tenths;
    in.radialValid = valid;
    return in;
}

// Head readings with no frequency, so these rows expect 0.
Sl30NavReadings head(bool cdi, int deviation, bool fromTo, bool from, bool to)
{
    Sl30NavReadings in;
    in.cdi = cdi;
    in.cdiDeviation = deviation;
    in.fromTo = fromTo;
    in.from = from;
    in.to = to;
    return in;
}

// Traces: radial 1005 is 100.5 from the station, a bearing of 280.5, giving FROM and -210. -795
// tenths wraps by 3600 to 2805, matching radialTo, and INT_MAX still yields a valid 104 FROM. A
// GPS source gets no record and no frequency. The head's deviation is doubled (-45 to -90). With
// fromTo off, neither TO nor FROM is shown even though both bits are set, and INT_MIN is rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sl30Vor,
    ::testing::Values(
        // Radial 280.5 from the station is a bearing of 100.5 to it: 10.5 degrees right of 090, TO.
        Sl30VorCase{"radialTo", 0, kNavNav1, radial(2805), true, 210, true, false, 113900},
        Sl30VorCase{"radialFrom", 0, kNavNav2, radial(1005), true, -210, false, true, 113900},
        Sl30VorCase{"radialNotValid", 0, kNavNav1, radial(2805, false), false, 0, false, false, 113900},
        Sl30VorCase{"negativeRadialWraps", 0, kNavNav1, radial(2805 - 3600), true, 210, true, false, 113900},
        Sl30VorCase{"hugeRadialWraps", 0, kNavNav1, radial(INT_MAX), true, 104, false, true, 113900},
        Sl30VorCase{"notForAGpsSource", 0, kNavGps1, radial(2805), false, 0, false, false, 0},
        Sl30VorCase{"headDeviationDoubled", 1, kNavNav1, head(true, -45, true, true, false), true, -90, false, true, 0},
        Sl30VorCase{"headWithoutFlags", 1, kNavNav2, head(true, 30, false, true, true), true, 60, false, false, 0},
        Sl30VorCase{"headNotValid", 1, kNavNav1, head(false, 30, true, false, true), false, 0, false, false, 0},
        Sl30VorCase{"headOutOfRange", 1, kNavNav1, head(true, INT_MIN, false, false, false), false, 0, false, false,
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

// What the external navigator reports: the ARINC navigation mode while fresh, else the analog
// discretes.
struct ReportCase {
    const char* name;
    int arincMode;
    int modeAgeMs;
    int arincGps, arincVor;
    bool analogValid;
    bool hasActive, vorIlsActive, gpsActive;
    bool hasActive2, vorIlsActive2, gpsActive2;
    int analogInputs, ext2;
    int expected;
};

class ArincReport : public NavSourceFixture, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ArincReport, Source)
{
    const ReportCase& c = GetParam();
    // As the rows show, mode 1 reports GPS, 2 reports VOR/ILS, and 0 reports nothing, which falls
    // through to the analog discretes.
    gArincData.gpsNavMode = c.arincMode;
    // No update pass runs here, so the mode's age is exactly modeAgeMs.
    gArincData.gpsNavModeTick = host::tick() - static_cast<host::Tick>(c.modeAgeMs);
    gArincGpsInput = c.arincGps;
    gArincVorIlsInputs = c.arincVor;
    OwnAnalogOutputs& b = ownAnalog;
    b.valid = c.analogValid;
    b.hasVorIlsActiveChannel = c.hasActive;
    b.vorIlsActive = c.vorIlsActive;
    b.gpsActive = c.gpsActive;
    b.hasVorIlsActive2Channel = c.hasActive2;
    b.vorIlsActive2 = c.vorIlsActive2;
    b.gpsActive2 = c.gpsActive2;
    gAnalogVorIlsInputs = c.analogInputs;
    gAnalogExt2NavMode = c.ext2;
    EXPECT_EQ(getArincNavSource(), c.expected);
    // With "NAV Mode Source" Internal the report is selected when it is the source in force.
    for (int source : {kNavGps1, kNavNav1, kNavNav2, kNavGps2}) {
        gNavSource = source;
        EXPECT_EQ(isArincNavSourceSelected(), source == c.expected) << source;
    }
}

// Mode rows: VOR/ILS mode gives NAV2 only for ARINC setting 2, otherwise NAV1, even with setting
// 0. GPS mode gives GPS2 for input 2. An age of 1999 is fresh and 2000 stale. Discrete rows: a
// second navigator with its channel, whose setting equals the ARINC one, decides alone, giving
// none when neither active bit is set. Otherwise the first input decides, but only when the block
// is valid, its channel is assigned and its setting equals a nonzero ARINC setting.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArincReport,
    ::testing::Values(
        ReportCase{"vorIlsModeNav1", 2, 100, 1, 1, false, false, false, false, false, false, false, 0, 0, kNavNav1},
        ReportCase{"vorIlsModeNav2", 2, 100, 1, 2, false, false, false, false, false, false, false, 0, 0, kNavNav2},
        ReportCase{"vorIlsModeInputsOff", 2, 100, 1, 0, false, false, false, false, false, false, false, 0, 0, kNavNav1},
        ReportCase{"gpsModeGps1", 1, 100, 1, 0, false, false, false, false, false, false, false, 0, 0, kNavGps1},
        ReportCase{"gpsModeGps2", 1, 1999, 2, 0, false, false, false, false, false, false, false, 0, 0, kNavGps2},
        ReportCase{"modeStaleAt2000", 1, 2000, 2, 0, false, false, false, false, false, false, false, 0, 0, -1},
        ReportCase{"nothingReported", 0, 100, 1, 1, false, false, false, false, false, false, false, 0, 0, -1},
        // The analog discretes: the second navigator first, when its setting is the ARINC one.
        ReportCase{"ext2VorIls", 0, 0, 1, 2, true, true, true, false, true, true, false, 2, 2, kNavNav2},
        ReportCase{"ext2Gps", 0, 0, 1, 1, true, true, true, false, true, false, true, 1, 1, kNavGps2},
        ReportCase{"ext2NeitherIsNone", 0, 0, 1, 1, true, true, true, false, true, false, false, 1, 1, -1},
        ReportCase{"ext2OtherReceiverFallsToTheFirst", 0, 0, 1, 1, true, true, true, false, true, true, false, 1, 2,
                   kNavNav1},
        ReportCase{"firstVorIls", 0, 0, 1, 2, true, true, true, false, false, false, false, 2, 0, kNavNav2},
        ReportCase{"firstGps", 0, 0, 1, 1, true, true, false, true, false, false, false, 1, 0, kNavGps1},
        ReportCase{"firstOtherReceiverIsNone", 0, 0, 1, 1, true, true, true, false, false, false, false, 2, 0, -1},
        ReportCase{"firstInputsOffIsNone", 0, 0, 1, 0, true, true, true, false, false, false, false, 0, 0, -1},
        ReportCase{"noActiveChannelIsNone", 0, 0, 1, 1, true, false, true, true, false, false, false, 1, 0, -1},
        ReportCase{"analogNotValid", 0, 0, 1, 1, false, true, true, false, false, false, false, 1, 0, -1},
        ReportCase{"freshModeBeforeTheDiscretes", 1, 100, 1, 1, true, true, true, false, false, false, false, 1, 0,
                   kNavGps1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavSourceFixture, ExternalModeSourceComparesTheNavigatorWithTheGpsInput)
{
    // With gNavModeSource 1, neither gNavSource nor the reported mode affects selection.
    gNavModeSource = 1;
    // The reported source does not matter here.
    gArincData.gpsNavMode = 2;
    gArincData.gpsNavModeTick = host::tick();
    gNavSource = kNavNav1;
    const struct {
        int input, navigator;
        bool selected;
    } cases[] = {{1, 1, true}, {2, 2, true}, {1, 2, false}, {2, 1, false}, {0, 1, false}, {0, 2, false}};
    for (const auto& c : cases) {
        gArincGpsInput = c.input;
        gExternalNavSelection = c.navigator;
        // Selected only when the nonzero ARINC GPS input equals gExternalNavSelection: {1,1} and
        // {2,2} select, while mixed pairs and input 0 do not.
        EXPECT_EQ(isArincNavSourceSelected(), c.selected) << c.input << " " << c.navigator;
    }
}

}  // namespace
