/*
 * Defines the autopilot servo settings and the two servo direction set-up items.
 * ServoDirectionItem is a choice item bound to one gServoDirection word. It can be changed only
 * while not in flight and steps within 0..2. When editing ends on a set direction, it records
 * which servo is under test and opens the test prompt. buildServoDirectionItems adds the roll
 * (servo 3) and pitch (servo 2) items to list 29, with both items sharing one option list.
 */
#include "settings/autopilot_servo_settings.h"

#include "app/menus/run_time_menus.h"
#include "base/frame_flags.h"
#include "host/numbers.h"
#include "settings/choice_item.h"
#include "settings/item_list.h"
#include "settings/option_list.h"
#include "settings/servo_direction_test.h"
#include "settings/setup_build_context.h"

namespace {

// A servo direction: a stored value outside 0..2 reads back as 0 ("NOT SET"), never as the
// nearest direction. Inert in flight; leaving edit mode on a set direction offers the direction
// test of that servo.
class ServoDirectionItem final : public ChoiceItem {
public:
    ServoDirectionItem(SettingKey key, const wchar_t* label, OptionList* list, int servo)
        : ChoiceItem(key, label, list, 0, &gServoDirection[servo]), servo_(servo)
    {
    }

    void parseValue(const char* text) override
    {
        // Null text parses as an empty string. Any parsed value outside 0..2 is stored as 0.
        const auto parsed = host::parseInt32(text ? text : "");
        const int v = parsed.value;
        setValue(v >= 0 && v <= 2 ? v : 0);
    }
    // Editing is allowed only on the ground, where gInFlight is 0. Increment, decrement, select
    // and endEdit all check this.
    bool isEnabled() override { return gInFlight.load(std::memory_order_relaxed) == 0; }
    bool isHidden() override { return false; }
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override
    {
        const int v = value();
        drawValueText(dc, valueRect, v == 1 ? L"Forward" : v == 2 ? L"Reverse" : L"NOT SET");
    }
    void increment() override
    {
        if (isEnabled() && value() < 2) setValue(value() + 1);
    }
    void decrement() override
    {
        if (isEnabled() && value() > 0) setValue(value() - 1);
    }
    int select() override { return isEnabled() ? 0 : 1; }
    // Nothing happens in flight or on NOT SET. The servo index is stored before the prompt is
    // shown.
    void endEdit() override
    {
        if (!isEnabled() || value() == 0) return;
        gServoUnderTest.store(servo_, std::memory_order_relaxed);
        showServoTestPrompt();
    }

private:
    int servo_;
};

}  // namespace

std::atomic<int> gServoDirection[4] = {0, 0, 0, 0};
std::atomic<int> gRollTorque{0};
std::atomic<int> gPitchTorque{0};
std::atomic<int> gExtraSerialNoiseFiltering{0};
std::atomic<int> gEngageSwitchConfig{2};
std::atomic<int> gServoTestMode{0};
std::atomic<int> gServoTestTorque{0};
std::atomic<int> gPitchTrimCalMin{0};
std::atomic<int> gPitchTrimCalMax{0};
std::atomic<int> gEnvelopeMinimumSpeed{0};
std::atomic<int> gEnvelopeMaximumSpeed{300};
IntegerItem* gPitchTorqueItem = nullptr;

// Servo 3 is roll and servo 2 is pitch; throttle and yaw have no torque setting and give 0.
int servoTorqueSetting(int servo)
{
    if (servo == 3) return gRollTorque.load(std::memory_order_relaxed);
    if (servo == 2) return gPitchTorque.load(std::memory_order_relaxed);
    return 0;
}

void buildServoDirectionItems(SetupBuildContext& context)
{
    ItemList* list = context.list(29);
    // Without list 29, no items are added.
    if (!list) return;
    static const int values[3] = {0, 1, 2};
    static const wchar_t* const labels[3] = {L"NOT SET", L"Forward", L"Reverse"};
    OptionList* directions = context.share(new OptionList(3, values, labels));
    list->add(new ServoDirectionItem(975, L"Roll Servo Direction", directions, 3));
    list->add(new ServoDirectionItem(976, L"Pitch Servo Direction", directions, 2));
}
