#include "app/menus/main_menu.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "io/backlight_knob.h"
#include "io/pic_controller.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "menus/soft_key_bar.h"
#include "pfd/approach_inputs.h"
#include "pfd/autopilot_mode_strip.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pfd_geometry.h"
#include "pfd/pfd_messages.h"
#include "pfd/runway_advisory.h"
#include "pfd/servo_link.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/autopilot_state.h"
#include "settings/backlight_level.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"

#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/shown_key_labels.h"
#include "host/picture.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

int nothing(int) { return 0; }
int choiceOne(int) { return 1; }

MenuItem button(const wchar_t* label) { return MenuItem{kMenuButton, label, nothing}; }

class SoftKeyBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        setCurrentPage(PageId::Pfd);
        initSoftKeyBar(400, 239);
    }
    void TearDown() override
    {
        resetMenuEngine();
        deleteGdiResources();
        setCurrentPage(PageId::Boot);
    }
    // The texts drawn in the last frame, in order.
    std::vector<std::wstring> frame()
    {
        recorder_->clear();
        drawSoftKeyBar(*dc_);
        std::vector<std::wstring> texts;
        for (const auto& c : recorder_->calls()) {
            if (!c.text.empty()) texts.push_back(c.text);
        }
        return texts;
    }
    static bool has(const std::vector<std::wstring>& texts, const std::wstring& t)
    {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    }

    host::ManualClock clock_{10000};
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};


// The column of a choice key (its title and entries) stands above the row of the key labels, so
// that its last entry is not read as the label of a key.
struct ColumnText {
    int x = 0;
    int y = 0;
    host::Colour colour = 0;
};

class SoftKeyChoiceColumnTest : public SoftKeyBarTest {
protected:
    // The texts of one frame by text and colour (the title "NAV" is black, the entry "NAV" white).
    std::map<std::pair<std::wstring, host::Colour>, ColumnText> columnTexts()
    {
        recorder_->clear();
        drawSoftKeyBar(*dc_);
        std::map<std::pair<std::wstring, host::Colour>, ColumnText> texts;
        for (const auto& c : recorder_->calls()) {
            if (c.name != "drawTextAt" || c.args.size() < 2) continue;
            texts[{c.text, c.textColour}] = ColumnText{static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), c.textColour};
        }
        return texts;
    }
};

// The rectangle a recorded call covers: a fill's or frame's own, a text's measured extent.
host::Rect coveredBy(host::DrawContext& dc, const host::DrawCall& c)
{
    host::Rect r{static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), 0, 0};
    if (c.name == "drawTextAt") {
        dc.selectFont(c.font);
        const host::Size size = dc.textExtent(c.text);
        r.right = r.left + size.cx;
        r.bottom = r.top + size.cy;
    } else {
        r.right = static_cast<int>(c.args[2]);
        r.bottom = static_cast<int>(c.args[3]);
    }
    return r;
}

bool overlap(const host::Rect& a, const host::Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

constexpr host::Colour kColumnWhite = host::rgb(255, 255, 255);
constexpr host::Colour kColumnBlack = host::rgb(0, 0, 0);
constexpr host::Colour kColumnGrey = host::rgb(102, 102, 102);

}  // namespace

TEST_F(SoftKeyBarTest, KeyCentresAndLayoutNames)
{
    EXPECT_EQ(softKeyCentre(0), 96);
    EXPECT_EQ(softKeyCentre(4), 304);
    EXPECT_STREQ(getLayoutName(22), L"MAP Circle View");
    EXPECT_STREQ(getLayoutName(38), L"PFD/HSI");
    EXPECT_EQ(getLayoutName(16), nullptr);
}

TEST_F(SoftKeyBarTest, NothingIsDrawnUntilAPageSetsAMode)
{
    EXPECT_TRUE(frame().empty());
}

TEST_F(SoftKeyBarTest, FiveButtonsShowNextThenOneKeyAndExit)
{
    MenuItem menu[] = {button(L"ONE"), button(L"TWO"), button(L"THREE"), button(L"FOUR"), button(L"FIVE"), MenuItem{}};
    setMenu(menu, nullptr);
    setMenuMode(kMenuHidden);
    handlePanelEvent(4, 18);
    auto texts = frame();
    for (const wchar_t* t : {L"ONE", L"TWO", L"THREE", L"FOUR", L"Next"}) EXPECT_TRUE(has(texts, t)) << t;
    EXPECT_TRUE(has(texts, L"PFD"));  // the layout pop-up of the first frame
    EXPECT_GT(softKeyWidth(), 0);
    EXPECT_LE(softKeyWidth(), 50);
    EXPECT_LT(softKeyTop.load(), 239);

    handlePanelEvent(12, 18);
    texts = frame();
    EXPECT_TRUE(has(texts, L"FIVE"));
    EXPECT_TRUE(has(texts, L"Exit"));
    EXPECT_FALSE(has(texts, L"ONE"));

    setMenuPinned(true);
    texts = frame();
    EXPECT_FALSE(has(texts, L"Exit"));  // pinned: no fifth label
}

TEST_F(SoftKeyBarTest, TheWidestLabelWidensEveryKeyUpToFifty)
{
    MenuItem menu[] = {button(L"A"), button(L"AVERYVERYLONGLABELINDEED"), MenuItem{}};
    setMenu(menu, nullptr);
    setMenuMode(kMenuPage);
    frame();
    EXPECT_EQ(softKeyWidth(), 50);
}

TEST_F(SoftKeyBarTest, ChoiceKeysListTheirEntriesAndGreyTheGreyedOnes)
{
    MenuItem choices[] = {MenuItem{kMenuButton, L"OFF", nothing}, MenuItem{kMenuBlank, L"GONE"},
                          MenuItem{kMenuGreyedChoice, L"AUTO", nothing}, MenuItem{}};
    MenuItem menu[] = {MenuItem{kMenuDeferredChoice, L"MAP MODE", choiceOne, choices}, MenuItem{}};
    setMenu(menu, nullptr);
    setMenuMode(kMenuPage);
    recorder_->clear();
    drawSoftKeyBar(*dc_);
    bool greyAuto = false, blankShown = false, title = false;
    for (const auto& c : recorder_->calls()) {
        if (c.text == L"AUTO" && c.textColour == host::rgb(102, 102, 102)) greyAuto = true;
        if (c.text == L"GONE") blankShown = true;
        if (c.text == L"MAP" && c.textColour == host::rgb(0, 0, 0)) title = true;
    }
    EXPECT_TRUE(greyAuto);
    EXPECT_FALSE(blankShown);
    EXPECT_TRUE(title);
}

TEST_F(SoftKeyBarTest, KnobLabelsAndTheKeyTimeOut)
{
    MenuItem soft[] = {button(L"A"), MenuItem{}};
    MenuItem knobs[] = {MenuItem{kMenuKnob1Function, L"RANGE", nothing}, MenuItem{kMenuKnob2Function, L"BARO", nothing},
                        MenuItem{}};
    setMenu(soft, knobs);
    setMenuMode(kMenuHidden);
    handlePanelEvent(4, 18);
    auto texts = frame();
    EXPECT_TRUE(has(texts, L"RANGE"));
    EXPECT_TRUE(has(texts, L"BARO"));
    EXPECT_LT(knob1LabelTop.load(), 239);
    clock_.advance(5000);
    texts = frame();  // the initial time-out: hidden, nothing drawn
    EXPECT_FALSE(has(texts, L"A"));
    EXPECT_EQ(menuMode(), kMenuHidden);
    EXPECT_EQ(softKeyTop.load(), 239);
}

// Each frame publishes the knob function its column frames (an input script waits on it): each
// push of knob 1 engages the next function, the last push none, and nothing is framed.
TEST_F(SoftKeyBarTest, TheFramedKnobFunctionIsPublishedWithTheKeyLabels)
{
    MenuItem soft[] = {button(L"A"), MenuItem{}};
    MenuItem knobs[] = {MenuItem{kMenuKnob1Function, L"RNG", choiceOne}, MenuItem{kMenuKnob1Function, L"DIM", choiceOne},
                        MenuItem{kMenuKnob2Function, L"SELECT", choiceOne}, MenuItem{}};
    setMenu(soft, knobs);
    setMenuMode(kMenuHidden);
    frame();
    EXPECT_EQ(host::shownKnobLabels(), (host::ShownKnobLabels{L"", L""}));
    const struct {
        const wchar_t* framed;
        const wchar_t* firstKey;
    } steps[] = {{L"RNG", L"A"}, {L"DIM", L"A"}, {L"", L""}};
    for (const auto& step : steps) {
        handlePanelEvent(2, 18);  // knob 1 pushed and let go
        handlePanelEvent(3, 2);
        frame();
        EXPECT_EQ(host::shownKnobLabels(), (host::ShownKnobLabels{step.framed, L""})) << step.framed;
        EXPECT_EQ(host::shownKeyLabels()[0], step.firstKey) << step.framed;
    }
}

TEST_F(SoftKeyBarTest, DirectLabelsBecomeTheDirectToSymbol)
{
    // Each label, and the texts its key shows: the symbol is "D" with the arrow polygon.
    const struct {
        const wchar_t* label;
        std::set<std::wstring> texts;
        bool symbol;
    } cases[] = {
        {L"Direct", {L"D"}, true},
        {L"Direct Mode", {L"D"}, true},
        {L"New Goto", {L"D", L"New"}, true},
        {L"Direct To Here", {L"Direct", L"To", L"Here"}, false},
    };
    setMenu(nullptr, nullptr);
    setMenuMode(kMenuHidden);
    frame();
    clock_.advance(3000);  // past the layout pop-up
    for (const auto& c : cases) {
        MenuItem menu[] = {button(c.label), MenuItem{}};
        setMenu(menu, nullptr);
        setMenuMode(kMenuPage);
        setMenuPinned(true);
        const auto texts = frame();
        bool polygon = false;
        for (const auto& call : recorder_->calls()) polygon = polygon || call.name == "polygon";
        EXPECT_EQ(std::set<std::wstring>(texts.begin(), texts.end()), c.texts) << c.label;
        EXPECT_EQ(polygon, c.symbol) << c.label;
    }
}

TEST_F(SoftKeyBarTest, AWordTooWideForItsKeyStaysInsideIt)
{
    // "CONFIRM" and "REVERSE" are wider than a key in the bar's font: each is drawn inside its
    // own box, apart from its neighbour, in the bar's narrower font.
    MenuItem menu[] = {button(L"CONFIRM"), button(L"REVERSE"), button(L"NO"), MenuItem{}};
    setMenu(menu, nullptr);
    setMenuMode(kMenuPage);
    setMenuPinned(true);
    frame();
    std::vector<host::DrawCall> texts;
    for (const auto& c : recorder_->calls())
        if (c.name == "drawTextAt" && (c.text == L"CONFIRM" || c.text == L"REVERSE" || c.text == L"NO")) texts.push_back(c);
    ASSERT_EQ(texts.size() % 3, 0u);
    texts.erase(texts.begin(), texts.end() - 3);  // the last pass
    std::vector<std::pair<long long, long long>> spans;
    for (const auto& c : texts) {
        dc_->selectFont(c.font);
        spans.emplace_back(c.args[0], c.args[0] + dc_->textExtent(c.text).cx);
        const int key = static_cast<int>(spans.size()) - 1;
        EXPECT_GE(spans.back().first, softKeyCentre(key) - 25) << static_cast<int>(key);
        EXPECT_LE(spans.back().second, softKeyCentre(key) + 25) << static_cast<int>(key);
    }
    EXPECT_LT(spans[0].second, spans[1].first);
    EXPECT_EQ(texts[2].font, gGdi.fonts[0]) << "a label that fits keeps the bar's font";
}

TEST_F(SoftKeyBarTest, LayoutPopupNamesTheNewPageForTwoSeconds)
{
    setMenu(nullptr, nullptr);
    setMenuMode(kMenuHidden);
    frame();
    setCurrentPage(PageId::MapCircle);
    EXPECT_TRUE(has(frame(), L"MAP Circle View"));
    clock_.advance(1999);
    EXPECT_TRUE(has(frame(), L"MAP Circle View"));
    clock_.advance(1);
    EXPECT_FALSE(has(frame(), L"MAP Circle View"));
    setCurrentPage(PageId::ObjectDetails);
    EXPECT_TRUE(frame().empty());  // no name for this page
}

TEST(BacklightKnob, DoublingStepsAndTheShownNumber)
{
    gBacklightLevel = 255;
    std::vector<int> down;
    for (int i = 0; i < 10; ++i) {
        adjustBacklight(2);
        down.push_back(gBacklightLevel.load());
    }
    EXPECT_EQ(down, (std::vector<int>{128, 64, 32, 16, 8, 4, 2, 1, 0, 0}));
    std::vector<int> up;
    for (int i = 0; i < 10; ++i) {
        adjustBacklight(1);
        up.push_back(gBacklightLevel.load());
    }
    EXPECT_EQ(up, (std::vector<int>{1, 2, 4, 8, 16, 32, 64, 128, 255, 255}));
    EXPECT_TRUE(dimLevelShown());
    adjustBacklight(3);  // a push hides the box at once
    EXPECT_FALSE(dimLevelShown());
    const std::pair<int, unsigned> numbers[] = {{255, 10}, {0, 1}, {1, 2}, {3, 3}, {4, 4}, {127, 8}, {128, 9}, {254, 9}};
    for (auto [level, shown] : numbers) EXPECT_EQ(dimLevelNumber(static_cast<std::uint8_t>(level)), shown) << level;
}

// The autopilot's entries of the menu services on the flight display's own menus.
class SoftKeyBarAutopilotTest : public SoftKeyBarTest {
protected:
    void SetUp() override
    {
        SoftKeyBarTest::SetUp();
        setupMainMenu();
        showPageMenu();
        setMenuMode(kMenuHidden);
        gApproachMode = kApproachOff;
        gApproachExecuted = 0;
        gGlidepathCoupled = 0;
        gSapGlidepathCoupled = 0;
        gSapEnable = 1;
        gRequireExecuteApproach = 1;
    }
    void TearDown() override
    {
        gAutopilotEngageState = 0;
        gApproachMode = kApproachOff;
        gApproachExecuted = 0;
        SoftKeyBarTest::TearDown();
    }
};

TEST_F(SoftKeyBarAutopilotTest, AServoButtonEngageInstallsTheLevelModeMenu)
{
    ASSERT_TRUE(isCurrentMenu(mainMenu(0)));
    gAutopilotEngageState = 1;  // as the servo link's supervision sets it for a button engage
    const auto texts = frame();
    EXPECT_TRUE(isCurrentMenu(gMenuServices.levelModeMenu));
    EXPECT_TRUE(has(texts, L"S&L"));   // "S&L" is drawn as four lines
    EXPECT_TRUE(has(texts, L"HOLD"));
    // Any other state leaves the flight display's own keys.
    gAutopilotEngageState = 3;
    showPageMenu();
    frame();
    EXPECT_TRUE(isCurrentMenu(mainMenu(0)));
}

TEST_F(SoftKeyBarAutopilotTest, OnlyTheFlightDisplaysLevelModeKnobsReadAPMenu)
{
    // The flight display's level-mode knobs have "A/P Menu" on knob 2; the map's and the
    // engine page's have only the knob-1 default "SEL HDG": no label in the right corner.
    const struct {
        PageId page;
        bool apMenu;
    } cases[] = {{PageId::Pfd, true}, {PageId::Map, false}, {PageId::Engine, false}};
    for (const auto& c : cases) {
        gAutopilotEngageState = 0;
        setCurrentPage(c.page);
        showPageMenu();
        setMenuMode(kMenuHidden);
        frame();
        gAutopilotEngageState = 1;
        clock_.advance(3000);
        auto texts = frame();
        texts = frame();
        ASSERT_TRUE(isCurrentMenu(gMenuServices.levelModeMenu)) << static_cast<int>(c.page);
        EXPECT_EQ(has(texts, L"A/P"), c.apMenu) << static_cast<int>(c.page);
        EXPECT_EQ(has(texts, L"Menu"), c.apMenu) << static_cast<int>(c.page);
        EXPECT_EQ(knob2LabelTop.load() < 239, c.apMenu) << static_cast<int>(c.page);
    }
}

TEST_F(SoftKeyBarAutopilotTest, KeyThreeExecutesAnApproachWaitingToBeArmed)
{
    EXPECT_FALSE(has(frame(), L"EXECUTE"));  // no approach chosen
    gApproachMode = kApproachIls;
    EXPECT_TRUE(has(frame(), L"EXECUTE"));
    handlePanelEvent(8, 0);  // key 3 while the keys are hidden
    EXPECT_EQ(gApproachExecuted.load(), 1);
    EXPECT_EQ(menuMode(), kMenuHidden);
    EXPECT_FALSE(has(frame(), L"EXECUTE"));
}

TEST_F(SoftKeyBarAutopilotTest, APendingAlertInstallsAckWhichClearsItAndGivesTheKeysBack)
{
    gHitsGlideslopeTick = 10000;  // "HITS Using ILS Glideslope Angle" waits for ACK
    auto texts = frame();
    EXPECT_TRUE(isCurrentMenu(gMenuServices.ackMenu));
    EXPECT_TRUE(has(texts, L"ACK"));
    handlePanelEvent(4, 0);  // first key pressed and released
    handlePanelEvent(5, 0);
    EXPECT_EQ(gHitsGlideslopeTick.load(), 0u);
    EXPECT_FALSE(hasPendingAlert());
    texts = frame();
    EXPECT_FALSE(isCurrentMenu(gMenuServices.ackMenu));
    EXPECT_FALSE(has(texts, L"ACK"));
    // A message that needs no ACK never installs it.
    gGpsArrivalTick = 10000;
    frame();
    EXPECT_FALSE(isCurrentMenu(gMenuServices.ackMenu));
    gGpsArrivalTick = 0;
}

// A servo-button engage raises "A/P ENGAGED" (with the trim notice above it while the pitch
// servo's trim is not calibrated) and brings up the level-mode keys, whose S&L key stands four
// boxes high: on the flight display and on the map the notice stands whole above the keys, no box
// of the bar drawn after it covering any of its letters.
TEST_F(SoftKeyBarAutopilotTest, TheEngageNoticeStandsWholeAboveTheLevelModeKeys)
{
    const int savedTrimMax = gPitchTrimCalMax.load();
    for (PageId page : {PageId::Pfd, PageId::Map}) {
        gAutopilotEngageState = 0;
        setCurrentPage(page);
        showPageMenu();
        setMenuMode(kMenuHidden);
        frame();
        gAutopilotEngageState = 1;
        gAutopilotEngaged = 3;
        gPitchTrimCalMax = 0;
        gAutopilotEngageTick = host::tick();
        frame();  // the engage brings the level-mode keys up
        ASSERT_TRUE(isCurrentMenu(gMenuServices.levelModeMenu)) << static_cast<int>(page);
        recorder_->clear();
        drawPfdMessages(*dc_);  // the page's message, then the bar over the page
        drawSoftKeyBar(*dc_);
        const auto calls = recorder_->calls();
        std::vector<host::Rect> notice;
        std::size_t last = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].name == "drawTextAt" &&
                (calls[i].text == L"A/P ENGAGED" || calls[i].text == L"PITCH SERVO TRIM NOT CALIBRATED")) {
                notice.push_back(coveredBy(*dc_, calls[i]));
                last = i;
            }
        }
        ASSERT_EQ(notice.size(), 2u) << static_cast<int>(page);
        for (const host::Rect& text : notice) EXPECT_GE(text.top, 0);
        for (std::size_t i = last + 1; i < calls.size(); ++i) {
            const host::DrawCall& c = calls[i];
            if (c.name != "fillWithBrush" && c.name != "rectangle" && c.name != "drawTextAt") continue;
            for (const host::Rect& text : notice)
                EXPECT_FALSE(overlap(coveredBy(*dc_, c), text)) << c.summary() << " on page " << static_cast<int>(page);
        }
    }
    gAutopilotEngaged = 0;
    gAutopilotEngageTick = 0;
    gPitchTrimCalMax = savedTrimMax;
}

// The layout pop-up of a page change stands under the flight displays' speed box (the ground
// speed in the top-left corner), not over it; a page that names no other place keeps the corner.
TEST_F(SoftKeyBarTest, TheLayoutPopupStandsUnderTheFlightDisplaysSpeedBox)
{
    initPfdGeometry(*dc_);
    setMenu(nullptr, nullptr);
    setMenuMode(kMenuHidden);
    for (PageId page : {PageId::Pfd, PageId::PfdEngine, PageId::PfdMap, PageId::PfdHsi, PageId::Map}) {
        setCurrentPage(page);
        recorder_->clear();
        const bool flightDisplay = page != PageId::Map;
        if (flightDisplay) drawSpeedBox(*dc_);
        drawSoftKeyBar(*dc_);
        const auto calls = recorder_->calls();
        const host::DrawCall* speedBox = nullptr;
        const host::DrawCall* popupBox = nullptr;
        const host::DrawCall* lastFill = nullptr;
        bool named = false;
        for (const host::DrawCall& c : calls) {
            if (c.name == "fillWithBrush") {
                if (!speedBox && flightDisplay) speedBox = &c;
                lastFill = &c;
            }
            if (c.name == "drawTextAt" && c.text == getLayoutName(static_cast<int>(page))) {
                named = true;
                popupBox = lastFill;
            }
        }
        ASSERT_TRUE(named) << static_cast<int>(page);
        ASSERT_NE(popupBox, nullptr);
        if (!flightDisplay) {
            EXPECT_EQ(popupBox->args[0], 0);
            EXPECT_EQ(popupBox->args[1], 0);
            continue;
        }
        ASSERT_NE(speedBox, popupBox);
        EXPECT_FALSE(overlap(coveredBy(*dc_, *popupBox), coveredBy(*dc_, *speedBox)))
            << popupBox->summary() << " over " << speedBox->summary() << " on page " << static_cast<int>(page);
        EXPECT_EQ(popupBox->args[0], 0) << "still at the left edge";
    }
}

// On page Pfd with the two annunciator strips, the tag of a page change ("PFD") and the one of a
// page key refused by the lock ("PFD LOCK is ON", too wide for the place beside the strip) each
// stand where they cover no box or text of either strip for their 2 s.
TEST_F(SoftKeyBarTest, ThePageTagsCoverNoAnnunciatorStripRow)
{
    initPfdGeometry(*dc_);
    setMenu(nullptr, nullptr);
    setMenuMode(kMenuHidden);
    ServoLink link;
    link.noteRemotePresence();
    const std::uint8_t rollEngaged[8] = {4, 0, 0, 0, 0, 0, 0, 0};
    link.acceptRemoteState(kServoRoll, rollEngaged);
    gServoLink.store(&link);
    gApAnnunciatorTwoStrips.store(1);
    gHeadingMode.store(1);
    gHeadingHoldMode.store(1);  // the reference moves into the armed column of the first row
    const auto savedLock = gMenuServices.pfdLockOn;
    gMenuServices.pfdLockOn = [] { return true; };
    setCurrentPage(PageId::Pfd);
    for (const wchar_t* tag : {L"PFD", L"PFD LOCK is ON"}) {
        if (std::wstring(tag) != L"PFD") startPfdLockPopup();
        recorder_->clear();
        drawAutopilotAnnunciators(*dc_, gPfdFullGeometry, gPfdAltitudeBox);
        const std::size_t stripCalls = recorder_->calls().size();
        drawSpeedBox(*dc_);
        drawSoftKeyBar(*dc_);
        const auto calls = recorder_->calls();
        const host::DrawCall* tagBox = nullptr;
        const host::DrawCall* lastFill = nullptr;
        for (std::size_t i = stripCalls; i < calls.size(); ++i) {
            if (calls[i].name == "fillWithBrush") lastFill = &calls[i];
            if (calls[i].name == "drawTextAt" && calls[i].text == tag) tagBox = lastFill;
        }
        ASSERT_NE(tagBox, nullptr) << "no tag " << std::wstring(tag).size();
        int rows = 0;
        for (std::size_t i = 0; i < stripCalls; ++i) {
            const host::DrawCall& c = calls[i];
            if (c.name != "fillWithBrush" && c.name != "rectangle" && c.name != "drawTextAt") continue;
            ++rows;
            EXPECT_FALSE(overlap(coveredBy(*dc_, *tagBox), coveredBy(*dc_, c)))
                << tagBox->summary() << " over " << c.summary();
        }
        EXPECT_GT(rows, 8);
    }
    gMenuServices.pfdLockOn = savedLock;
    gApAnnunciatorTwoStrips.store(0);
    gHeadingMode.store(0);
    gHeadingHoldMode.store(0);
    gServoLink.store(nullptr);
}

// The flight display's keys with the NAV MODE list of a unit with two GPS receivers and one NAV
// radio (the NAV entry greyed or not): every entry lies whole above the key labels' row, in the
// list's order under its title, inside the screen.
TEST_F(SoftKeyChoiceColumnTest, EveryEntryStandsAboveTheKeyLabelsRow)
{
    for (const std::uint32_t navKind : {kMenuButton, kMenuGreyedChoice}) {
        MenuItem sources[] = {MenuItem{kMenuButton, L"GPS1", nothing}, MenuItem{kMenuButton, L"GPS2", nothing},
                              MenuItem{navKind, L"NAV", nothing}, MenuItem{}};
        MenuItem menu[] = {MenuItem{kMenuButton, L"PFD", nothing}, MenuItem{kMenuButton, L"MAP", nothing},
                           MenuItem{kMenuButton, L"ENG", nothing},
                           MenuItem{kMenuDeferredChoice, L"NAV MODE", nothing, sources},
                           MenuItem{kMenuButton, L"SET DA", nothing}, MenuItem{}};
        setMenu(menu, nullptr);
        setMenuMode(kMenuPage);
        resetSoftKeyWidth();
        const auto texts = columnTexts();
        const host::Colour navColour = navKind == kMenuGreyedChoice ? kColumnGrey : kColumnWhite;
        for (const auto& key : {std::pair{L"PFD", kColumnWhite}, {L"ENG", kColumnWhite}, {L"Next", kColumnWhite}, {L"NAV", kColumnBlack},
                                {L"MODE", kColumnBlack}, {L"GPS1", kColumnWhite}, {L"GPS2", kColumnWhite}, {L"NAV", navColour}}) {
            ASSERT_TRUE(texts.count({key.first, key.second})) << key.first;
        }
        // The key labels' row: a one-line label box ends at the screen's lower edge, its text 2
        // pixels below the box top.
        const int labelRowTop = texts.at({L"ENG", kColumnWhite}).y - 2;
        EXPECT_EQ(texts.at({L"PFD", kColumnWhite}).y - 2, labelRowTop);
        EXPECT_EQ(texts.at({L"Next", kColumnWhite}).y - 2, labelRowTop);

        const int height = dc_->textExtent(L"GPS1").cy;
        int above = -1;
        for (const auto& row : {std::pair{L"NAV", kColumnBlack}, {L"MODE", kColumnBlack}, {L"GPS1", kColumnWhite}, {L"GPS2", kColumnWhite},
                                {L"NAV", navColour}}) {
            const ColumnText d = texts.at({row.first, row.second});
            EXPECT_GT(d.y, above) << row.first;  // the title first, then the entries in order
            EXPECT_GE(d.y, 0) << row.first;
            EXPECT_LE(d.y + height, labelRowTop) << row.first;  // whole, above the key labels
            EXPECT_NEAR(d.x + dc_->textExtent(row.first).cx / 2, softKeyCentre(3), 1) << row.first;  // over its key
            above = d.y + height - 1;
        }
        // Nothing is drawn in the NAV MODE key's place in the labels' row.
        for (const auto& c : recorder_->calls()) {
            if (c.name != "drawTextAt" || c.args.size() < 2) continue;
            const int x = static_cast<int>(c.args[0]);
            const bool inColumn = x > softKeyCentre(2) + softKeyWidth() / 2 && x < softKeyCentre(4) - softKeyWidth() / 2;
            if (inColumn) {
                EXPECT_LT(c.args[1], labelRowTop);
            }
        }
        // What the bar publishes for other pages' pop-ups is above the column's title.
        EXPECT_LT(softKeyTop.load(), texts.at({L"NAV", kColumnBlack}).y);
        resetMenuEngine();
    }
}
