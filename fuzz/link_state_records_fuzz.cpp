// The display link's receive arms of the state records (type 0x02) and the setting records (type
// 0x03) over runs of arbitrary messages from another unit, with a state saver holding the real
// bindings and a settings store of a few integer items, on the manual clock.
//
// Input: the first byte gives the gates ("Dimmer Link", "Share Selected Heading", "Share NAV MODE",
// "Share Selected Courses", one bit each); the rest is a run of messages, each a type byte (bit 0:
// 0x03, else 0x02), a length byte and that many payload bytes (cut short at the end of the input).
// Checked: with "Dimmer Link" off the brightness never changes, and with "Share NAV MODE" off the
// position source never changes; every applied item keeps a value its text can give; the handler
// reads nothing past the message (the sanitizers watch it: every message is copied into a buffer
// of exactly its length).
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "dulink/du_link.h"
#include "io/pic_controller.h"
#include "settings/ahrs_settings.h"
#include "settings/autopilot_state.h"
#include "settings/backlight_level.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"
#include "settings/state_saver.h"

#include "host/time.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

struct LinkRecordsFuzzSetup {
    LinkRecordsFuzzSetup()
    {
        fuzz::unitRoot();
        saver = std::make_unique<StateSaver>(L"\\FlashFX Disk\\FuzzState.dat", L"\\FlashFX Disk\\FuzzState.bak");
        store = std::make_unique<SettingsStore>(L"\\FlashFX Disk\\FuzzSettings.dat", L"\\FlashFX Disk\\FuzzSettings.bak");
        const SettingKey keys[] = {1, 2, 3, 10, 100, 391, 569, 837};
        for (std::size_t i = 0; i < std::size(keys); ++i)
            list.add(new IntegerItem(keys[i], L"Item", -1000, 1000, 0, &values[i]));
        store->addItemList(&list);
        gStateSaver = saver.get();
        gSettingsStore = store.get();
    }
    std::atomic<int> values[8] = {};
    ItemList list{true};
    std::unique_ptr<StateSaver> saver;
    std::unique_ptr<SettingsStore> store;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(90000);
    static LinkRecordsFuzzSetup* setup = new LinkRecordsFuzzSetup;
    if (size == 0) return 0;
    const std::uint8_t gates = data[0];
    gDimmerLink.store(gates & 1);
    gShareSelectedHeading.store(gates >> 1 & 1);
    gShareNavMode.store(gates >> 2 & 1);
    gShareSelectedCourses.store(gates >> 3 & 1);
    gInterDisplayLinkId.store(1);
    DULink link;
    gInterDisplayLinkId.store(0);

    const std::uint8_t level = gBacklightLevel.load();
    const int positionSource = gPositionSource.load();
    std::size_t at = 1;
    while (at + 2 <= size) {
        const std::uint8_t type = data[at] & 1 ? 0x03 : 0x02;
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        std::vector<std::uint8_t> message = {2, 0xFF, 10, type};
        message.insert(message.end(), data + at + 2, data + at + 2 + length);
        at += 2 + length;
        clock.advance(50);
        auto exact = std::make_unique<std::uint8_t[]>(message.size());
        std::copy(message.begin(), message.end(), exact.get());
        link.handleMessage(exact.get(), message.size());

        if (!(gates & 1)) FUZZ_CHECK(gBacklightLevel.load() == level);
        if (!(gates & 4)) FUZZ_CHECK(gPositionSource.load() == positionSource);
        for (const std::atomic<int>& v : setup->values) FUZZ_CHECK(v.load() >= -1000 && v.load() <= 1000);
    }
    return 0;
}
