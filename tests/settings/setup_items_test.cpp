/*
 * Tests the settings items on their own, checking how each steps, clamps, parses and prints its
 * value, and what it writes through the optional atomic it is bound to. Integer cases run from one
 * table of parameters, with one test per action. The float, scaled, formatted, unit-scaled,
 * colour, link and percent items each get a test of their own. Option lists are reference counted,
 * so each test either retains and releases a list or hands it to choice items, which share it.
 * Hiding is driven by pointed-to flags, a global or a hide predicate, depending on the item.
 */
#include "settings/choice_item.h"
#include "settings/colour_item.h"
#include "settings/dependent_choice_item.h"
#include "settings/float_item.h"
#include "settings/formatted_integer_item.h"
#include "settings/general_settings.h"
#include "settings/integer_item.h"
#include "settings/option_list.h"
#include "settings/percent_rpm_item.h"
#include "settings/read_only_item.h"
#include "settings/scaled_integer_item.h"
#include "settings/unit_scaled_item.h"
#include "setup_pages/link_id_item.h"

#include "dulink/du_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One step of an integer item and the value and bound variable it leaves.
struct IntegerCase {
    const char* name;
    // The limits and the start go to the constructor; expected is checked both as the item's value
    // and as the bound atomic's value.
    int step, min, max, start;
    std::function<void(IntegerItem&)> action;
    int expected;
};
// A case prints as its name (failure messages, --gtest_list_tests), not as its bytes.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.name; }

class IntegerItemCases : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerItemCases, StepsHoldAndParse)
{
    const IntegerCase& c = GetParam();
    // Starts at -999 so that the constructor's first write of the default is visible.
    std::atomic<int> bound{-999};
    IntegerItem item(7, L"Item", c.step, c.min, c.max, c.start, &bound);
    EXPECT_EQ(bound.load(), c.start) << "the default is written as it is";
    c.action(item);
    EXPECT_EQ(item.value(), c.expected);
    EXPECT_EQ(bound.load(), c.expected);
}

// Worked cases: 10 plus step 5 is 15, held to 12; 12 minus 5 is 7; "50" is clamped to 10 although
// a default of 50 stood; 0 plus 1 gives 1 below a minimum of 10; "abc" reads as 0 and is held to
// 5; 2147483000 plus 1000 stops at INT_MAX without overflow; with min 10 above max 5, setting 7
// gives 10.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerItemCases,
    ::testing::Values(
        IntegerCase{"IncrementStopsAtMax", 5, 0, 12, 10, [](IntegerItem& i) { i.increment(); }, 12},
        IntegerCase{"AtMaxStays", 1, 0, 12, 12, [](IntegerItem& i) { i.increment(); }, 12},
        IntegerCase{"DecrementStopsAtMin", 5, 0, 12, 3, [](IntegerItem& i) { i.decrement(); }, 0},
        IntegerCase{"DecrementByStep", 5, 0, 12, 12, [](IntegerItem& i) { i.decrement(); }, 7},
        // A default outside the limits stands until the first change.
        IntegerCase{"DefaultAboveMaxStays", 1, 0, 10, 50, [](IntegerItem&) {}, 50},
        IntegerCase{"ParseHoldsDefaultOutside", 1, 0, 10, 50, [](IntegerItem& i) { i.parseValue("50"); }, 10},
        IntegerCase{"IncrementFromBelowMinNotRaisedToMin", 1, 10, 20, 0, [](IntegerItem& i) { i.increment(); }, 1},
        IntegerCase{"ParseNoDigitsGivesZeroHeld", 1, 5, 10, 7, [](IntegerItem& i) { i.parseValue("abc"); }, 5},
        IntegerCase{"ParseNoDigitsZeroInside", 1, -5, 10, 7, [](IntegerItem& i) { i.parseValue(""); }, 0},
        IntegerCase{"ParseNegative", 1, -100, 100, 0, [](IntegerItem& i) { i.parseValue("-42xyz"); }, -42},
        IntegerCase{"ParseHugeClamped", 1, 0, 1000, 0, [](IntegerItem& i) { i.parseValue("99999999999"); }, 1000},
        IntegerCase{"IncrementNoOverflow", 1000, 0, 2147483647, 2147483000,
                    [](IntegerItem& i) { i.increment(); }, 2147483647},
        IntegerCase{"SetValueMinTestedFirst", 1, 10, 5, 7, [](IntegerItem& i) { i.setValue(7); }, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IntegerItem, TextForms)
{
    // This constructor takes no step, and no bound atomic is given, so nothing outside the item is
    // written.
    IntegerItem item(9, L"Item", -10, 10, -3, nullptr);
    EXPECT_EQ(item.valueText(), "-3");
    EXPECT_TRUE(item.valueEquals("-3"));
    // Equality reads a leading integer, so leading blanks and trailing text still match -3.
    EXPECT_TRUE(item.valueEquals(" -3 trailing"));
    EXPECT_FALSE(item.valueEquals("3"));
    char small[3];
    // The return value is the number of characters written, without the terminator: "-3" needs 3
    // bytes.
    EXPECT_EQ(item.formatValue(small, sizeof small), 2);
    EXPECT_STREQ(small, "-3");
    char tiny[2];
    // With 2 bytes, only "-" and the terminator fit, so 1 is returned.
    EXPECT_EQ(item.formatValue(tiny, sizeof tiny), 1) << "cut, and still ended";
    EXPECT_STREQ(tiny, "-");
}

TEST(FloatItem, HalfStepEqualityAndSteps)
{
    std::atomic<float> bound{0};
    FloatItem item(3, L"F", 0.0f, 20.0f, 10.0f, &bound);
    // Values within half a step match: 10.04 is 0.04 from 10.0, while 10.06 is 0.06 away.
    EXPECT_TRUE(item.valueEquals("10.04"));
    EXPECT_FALSE(item.valueEquals("10.06"));
    EXPECT_EQ(item.valueText(), "10.000000");
    EXPECT_EQ(item.displayText(), L"10.0");

    // Without a step, an equal value matches (the limits comparison between displays).
    FloatItem unstepped(3, L"F", L"%.1f", 0.0f, 0.0f, 500.0f, 400.0f, &bound);
    unstepped.parseValue("400");
    EXPECT_TRUE(unstepped.valueEquals("400"));
    EXPECT_TRUE(unstepped.valueEquals("400.0"));
    EXPECT_FALSE(unstepped.valueEquals("400.5"));

    // Here step is 0.5, the limits are 0 to 1.2, the start is 1.0, and the value is drawn as
    // "%.2f".
    FloatItem top(3, L"F", L"%.2f", 0.5f, 0.0f, 1.2f, 1.0f, &bound);
    // 1.0 plus 0.5 is 1.5, above 1.2.
    top.increment();
    EXPECT_FLOAT_EQ(top.value(), 1.2f) << "past the maximum gives the maximum";
    top.parseValue("-7");
    EXPECT_FLOAT_EQ(top.value(), 0.0f);
    EXPECT_FLOAT_EQ(bound.load(), 0.0f);
    // 1e999 overflows a float; the result is held to the maximum rather than rejected.
    top.parseValue("1e999");
    EXPECT_FLOAT_EQ(top.value(), 1.2f) << "an overflowing text is held";
    // 1.2 minus 0.5 is 0.7, drawn as "0.70".
    top.decrement();
    EXPECT_FLOAT_EQ(top.value(), 0.7f);
    EXPECT_EQ(top.displayText(), L"0.70");
}

TEST(ScaledIntegerItem, StepsOneAndDrawsTenths)
{
    std::atomic<int> tenths{0};
    std::atomic<int> bound{0};
    // The tenths atomic is read at draw time; the limits are -5 to 5 with a start of 5, and steps
    // are of one.
    ScaledIntegerItem item(4, L"S", &tenths, -5, 5, 5, &bound);
    item.increment();
    EXPECT_EQ(item.value(), 5);
    item.decrement();
    EXPECT_EQ(bound.load(), 4);
    EXPECT_EQ(item.displayText(), L"4");
    // With tenths set, the held -5 draws as "-0.5", while the stored value stays an integer.
    tenths = 1;
    item.setValue(-123);
    EXPECT_EQ(item.value(), -5);
    EXPECT_EQ(item.displayText(), L"-0.5");
}

TEST(FormattedIntegerItem, DrawsScaledValue)
{
    // The drawn text is value times scale through the format: 250 times 1.0 gives "250%", 200
    // times 0.1 gives "20.0".
    FormattedIntegerItem pct(1, L"P", L"%.0f%%", 1.0f, 0, 1000, 250, nullptr);
    EXPECT_EQ(pct.displayText(), L"250%");
    FormattedIntegerItem tenth(1, L"T", L"%.1f", 0.1f, 0, 25000, 200, nullptr);
    EXPECT_EQ(tenth.displayText(), L"20.0");
    EXPECT_EQ(tenth.valueText(), "200") << "the text form is the integer";
}

TEST(UnitScaledItem, FormFollowsSelector)
{
    std::atomic<int> visible{1};
    std::atomic<int> selector{0};
    // The item is shown while the first atomic is nonzero; the second chooses the scaling.
    UnitScaledItem item(1, L"U", &visible, &selector, 0, 100000, 1234, nullptr);
    struct Case {
        int selector;
        const wchar_t* text;
    };
    // Selector 3 gives one decimal and 4 or 7 give two; 0, 2 and -1 leave the value unscaled. Each
    // change takes effect only after followUnitSelector.
    for (const Case& c : {Case{0, L"1234"}, Case{3, L"123.4"}, Case{4, L"12.34"}, Case{7, L"12.34"},
                          Case{2, L"1234"}, Case{-1, L"1234"}}) {
        selector = c.selector;
        item.followUnitSelector();
        EXPECT_EQ(item.displayText(), c.text) << "selector " << c.selector;
    }
    EXPECT_FALSE(item.isHidden());
    visible = 0;
    EXPECT_TRUE(item.isHidden());
}

TEST(ColourItem, HeldIndexWritesRgb)
{
    std::atomic<int> a{1}, b{1}, bound{0};
    // The bound atomic receives the RGB of the table entry at the index, not the index itself;
    // index 0 writes rgb(255, 0, 255).
    ColourItem item(5, L"C", &a, &b, 0, &bound);
    EXPECT_EQ(bound.load(), static_cast<int>(host::rgb(255, 0, 255)));
    // 9 is held to 6, the last index, whose entry is Blue, rgb(0, 0, 255).
    item.setIndex(9);
    EXPECT_EQ(item.index(), 6);
    EXPECT_EQ(bound.load(), static_cast<int>(host::rgb(0, 0, 255)));
    EXPECT_EQ(item.valueText(), "6");
    EXPECT_STREQ(DisplayColourTable[static_cast<std::size_t>(item.index())].name, L"Blue");
    item.increment();
    EXPECT_EQ(item.index(), 6) << "no wrap";
    // Negative text is held to index 0.
    item.parseValue("-3");
    EXPECT_EQ(item.index(), 0);
    item.decrement();
    EXPECT_EQ(item.index(), 0);
    EXPECT_FALSE(item.isHidden());
    // The item hides as soon as the second flag is zero, with the first still 1.
    b = 0;
    EXPECT_TRUE(item.isHidden());
}

TEST(LinkIdItem, AutoShowsChosenUnit)
{
    // The constructor overwrites the preset 5 with 0, which draws as "Auto".
    std::atomic<int> bound{5};
    LinkIdItem item(1, L"Link ID", &bound);
    EXPECT_EQ(bound.load(), 0);
    EXPECT_EQ(item.displayText(), L"Auto") << "no link, no unit number";
    item.increment();
    EXPECT_EQ(item.displayText(), L"Primary");
    // 300 is held to 254, which is drawn as a plain number.
    item.parseValue("300");
    EXPECT_EQ(item.value(), 254);
    EXPECT_EQ(item.displayText(), L"254");
}

TEST(PercentRpmItem, HiddenUnlessPercentTachometer)
{
    PercentRpmItem item(1, L"R", 0, 120, 100, nullptr);
    // With a predicate returning 0, visibility follows gTachometerUnit alone: 0 hides, 1 shows.
    item.setHidePredicate([] { return 0; });
    gTachometerUnit = 0;
    EXPECT_TRUE(item.isHidden());
    gTachometerUnit = 1;
    EXPECT_FALSE(item.isHidden());
    item.setHidePredicate([] { return 1; });
    // A predicate returning 1 still leaves the item shown.
    EXPECT_FALSE(item.isHidden()) << "no hide predicate is consulted";
}

class Line : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;
    // An empty drawValue is all a subclass needs to make a read-only row.
    void drawValue(host::DrawContext&, const host::Rect&) override {}
};

TEST(ReadOnlyItem, WritesNothing)
{
    Line line(L"Status");
    char buffer[8] = "xxxxxxx";
    // A read-only row formats nothing, leaves the buffer untouched, and has key 0.
    EXPECT_EQ(line.formatValue(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "xxxxxxx");
    EXPECT_EQ(line.key(), 0u);
    EXPECT_FALSE(line.isHidden());
    line.setHidePredicate([] { return 1; });
    EXPECT_TRUE(line.isHidden());
}

// ---- Option lists and choice items ----

OptionList* makeList(std::vector<int> values)
{
    // Every label is "x"; these tests look only at values and positions.
    std::vector<const wchar_t*> labels(values.size(), L"x");
    // The list comes back unretained; a caller retains it or passes it to a choice item.
    return new OptionList(static_cast<int>(values.size()), values.data(), labels.data());
}

TEST(OptionList, NearestValueFirstOnTies)
{
    OptionList* a = makeList({0, 5, 10});
    a->retain();
    // 7 is 2 from 5 and 3 from 10, so index 1.
    EXPECT_EQ(a->indexOfValue(7), 1);
    EXPECT_EQ(a->indexOfValue(-100), 0);
    EXPECT_EQ(a->indexOfValue(2147483647), 2);
    // Positions outside the list are held to its ends.
    EXPECT_EQ(a->valueAt(-1), 0);
    EXPECT_EQ(a->valueAt(3), 10);
    a->release();
    OptionList* b = makeList({0, 10});
    b->retain();
    // 5 is equally far from 0 and 10; the first of the tied options wins.
    EXPECT_EQ(b->indexOfValue(5), 0);
    b->release();
}

TEST(ChoiceItem, StoresValueNotPosition)
{
    std::atomic<int> bound{0};
    // Position 2 writes the value 30 to the bound atomic.
    ChoiceItem item(1, L"C", makeList({10, 20, 30}), 2, &bound);
    EXPECT_EQ(bound.load(), 30);
    EXPECT_EQ(item.valueText(), "30");
    // The list gained options in front of the saved one: loading 30 still finds it.
    ChoiceItem later(1, L"C", makeList({1, 2, 10, 20, 30}), 0, &bound);
    // Loading looks up the value, so 30 is found at its new position 4.
    later.parseValue("30");
    EXPECT_EQ(later.index(), 4);
    EXPECT_EQ(later.value(), 30);
    EXPECT_TRUE(later.valueEquals("30"));
    // 7 is 3 from 10 and 5 from 2, so 10 is chosen.
    later.parseValue("7");
    EXPECT_EQ(later.value(), 10) << "an unknown value selects the nearest option";
}

// The predicate is given a position and an unused second int, and returns nonzero to disable.
int disableOneAndTwo(int index, int) { return index == 1 || index == 2; }
int disableAll(int, int) { return 1; }

TEST(ChoiceItem, StepsSkipDisabledWithoutWrap)
{
    std::atomic<int> bound{-1};
    OptionList* list = makeList({0, 1, 2, 3});
    list->setDisabledPredicate(disableOneAndTwo);
    ChoiceItem item(1, L"C", list, 0, &bound);
    // From 0, the disabled positions 1 and 2 are skipped, landing on 3.
    item.increment();
    EXPECT_EQ(item.index(), 3);
    bound = -1;
    item.increment();
    EXPECT_EQ(item.index(), 3);
    EXPECT_EQ(bound.load(), 3) << "written also when the index did not move";
    item.decrement();
    EXPECT_EQ(item.index(), 0);
    bound = -1;
    item.decrement();
    EXPECT_EQ(item.index(), 0);
    EXPECT_EQ(bound.load(), 0);
    // With every option disabled, a step stays at 0.
    list->setDisabledPredicate(disableAll);
    item.increment();
    EXPECT_EQ(item.index(), 0);
}

class CountingChoice : public ChoiceItem {
public:
    using ChoiceItem::ChoiceItem;
    // Counts the changes, then keeps the base behaviour.
    void onIndexChanged(int index) override
    {
        ++changes;
        ChoiceItem::onIndexChanged(index);
    }
    int changes = 0;
};

TEST(ChoiceItem, EmptyList)
{
    std::atomic<int> bound{5};
    // With no options, the bound value becomes 0, the position is -1, no change is reported, and
    // steps do nothing.
    CountingChoice item(1, L"C", new OptionList(0, nullptr, nullptr), 0, &bound);
    EXPECT_EQ(bound.load(), 0);
    EXPECT_EQ(item.setValue(3), 0);
    EXPECT_EQ(item.index(), -1);
    EXPECT_EQ(item.changes, 0);
    wchar_t buffer[kOptionLabelSize];
    EXPECT_EQ(item.optionLabel(buffer), nullptr);
    item.increment();
    item.decrement();
    EXPECT_EQ(item.valueText(), "0");
}

TEST(ChoiceItem, SharedListLivesWhileUsed)
{
    OptionList* list = makeList({0, 1});
    // Each item takes its own reference, so the count equals the number of items using the list.
    auto* first = new ChoiceItem(1, L"A", list, 0, nullptr);
    auto* second = new ChoiceItem(2, L"B", list, 1, nullptr);
    EXPECT_EQ(list->references(), 2);
    delete first;
    EXPECT_EQ(list->references(), 1);
    EXPECT_EQ(second->value(), 1) << "the list is still there";
    delete second;  // deletes the list (ASan reports a leak or a double free otherwise)
}

const wchar_t* callbackLabel(int index, int, wchar_t* buffer)
{
    // Returning null for other positions lets the list fall back to its own labels, as position 0
    // still shows "Off".
    if (index != 1)
        return nullptr;
    wcscpy(buffer, L"Named");
    return buffer;
}

TEST(OptionList, LabelsCallbackAndNulls)
{
    const int values[] = {0, 1, 2};
    const wchar_t* labels[] = {L"Off", L"On", nullptr};
    OptionList* list = new OptionList(3, values, labels);
    list->retain();
    wchar_t buffer[kOptionLabelSize];
    // -4 is held to position 0.
    EXPECT_STREQ(list->labelAt(-4, buffer), L"Off");
    EXPECT_EQ(list->labelAt(9, buffer), nullptr) << "held to the last, whose label is null";
    list->setLabelCallback(callbackLabel);
    EXPECT_STREQ(list->labelAt(1, buffer), L"Named");
    EXPECT_STREQ(list->labelAt(0, buffer), L"Off");
    list->release();
    // Without a label array, every label is null.
    OptionList* bare = new OptionList(2, values, nullptr);
    bare->retain();
    EXPECT_EQ(bare->labelAt(0, buffer), nullptr);
    bare->release();
}

TEST(DependentChoiceItem, HiddenWhileFlagZero)
{
    std::atomic<int> flag{1};
    // The flag is read whenever the item is asked whether it is hidden.
    DependentChoiceItem item(1, L"D", &flag, makeList({0, 1}), 0, nullptr);
    EXPECT_FALSE(item.isHidden());
    flag = 0;
    EXPECT_TRUE(item.isHidden());
}

}  // namespace
