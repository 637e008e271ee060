// The servo direction items: registered in the A/P Maintenance list with keys 975 (roll) and 976
// (pitch), NOT SET by default, and a stored value outside 0..2 reads back as NOT SET (never as the
// nearest direction).

#include "settings/autopilot_servo_settings.h"
#include "settings/item_list.h"
#include "settings/setup_build_context.h"
#include "settings/setup_item.h"
#include "settings/setup_page.h"

#include <gtest/gtest.h>

namespace {

TEST(ServoDirectionItems, DefaultAndStoredValues)
{
    for (auto& d : gServoDirection) d = 7;
    {
        SetupBuildContext context;
        ItemList* list = new ItemList(true);
        context.lists[29] = list;
        context.keepList(list);
        buildServoDirectionItems(context);
        ASSERT_EQ(list->count(false), 2);
        SetupItem* roll = list->at(0);
        SetupItem* pitch = list->at(1);
        EXPECT_EQ(roll->key(), 975u);
        EXPECT_EQ(pitch->key(), 976u);
        EXPECT_EQ(gServoDirection[3].load(), 0) << "NOT SET by default";
        EXPECT_EQ(gServoDirection[2].load(), 0);

        const struct {
            const char* text;
            int expected;
        } cases[] = {{"2", 2}, {"1", 1}, {"5", 0}, {"-1", 0}, {"x", 0}, {"2", 2}, {"3", 0}};
        for (const auto& c : cases) {
            roll->parseValue(c.text);
            EXPECT_EQ(gServoDirection[3].load(), c.expected) << c.text;
        }
        pitch->parseValue("2");
        EXPECT_EQ(gServoDirection[2].load(), 2);
    }
    for (auto& d : gServoDirection) d = 0;
}

}  // namespace
