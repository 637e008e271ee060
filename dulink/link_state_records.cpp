// State records (type 0x02) and setting records (type 0x03) over the display link: the writer's
// builders and the reader's receive arms.
//
// A state record is "key=value" and its NUL; a message holds as many as fit. A settings set starts
// every message with its set number and record count, then numbered records "key=value" and NUL.
// Received values go through the stores' own apply operations and the actions behind them, never
// through the pilot's key handlers, so that nothing received is marked for sending again.

#include "dulink/du_link.h"
#include "dulink/link_message_builders.h"
#include "host/memory_order.h"
#include "host/numbers.h"
#include "io/pic_controller.h"
#include "pfd/navigation_source.h"
#include "plan/flight_plan.h"
#include "plan/plan_store.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/engine_state_values.h"
#include "settings/item_list.h"
#include "settings/persisted_value.h"
#include "settings/pfd_state_values.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_item.h"
#include "settings/setup_tree.h"
#include "settings/state_saver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// What one step of the state-record order packs.
enum class StateRecordKind {
    Binding,         // the state binding of the key
    ApproachWord,    // key 51: the approach's autopilot word while the approach mode is GPSV
    PositionSource,  // key 50: the position source
};

struct StateRecordStep {
    std::uint32_t bits;  // any of these bits selects the step
    StateKey key;
    StateRecordKind kind;
};

constexpr std::uint32_t kStateCourseGps1 = kLinkDirtyGps1Course | kLinkDirtyGps2Course;
constexpr std::uint32_t kStateKey93Bits = kLinkDirtyApproachExecuted | kLinkDirtyApproachMode;

// The order in which the selected keys travel.
constexpr StateRecordStep kStateRecordOrder[] = {
    {kLinkDirtyBrightness, 18, StateRecordKind::Binding},
    {kLinkDirtyAltimeter, 12, StateRecordKind::Binding},
    {kLinkDirtyHeading, 3, StateRecordKind::Binding},
    {kLinkDirtyHeading, 51, StateRecordKind::ApproachWord},
    {kLinkDirtyAltitudes, 4, StateRecordKind::Binding},
    {kLinkDirtyAltitudes, 35, StateRecordKind::Binding},
    {kLinkDirtyAltitudes, 36, StateRecordKind::Binding},
    {kLinkDirtyAltitudes, 37, StateRecordKind::Binding},
    {kLinkDirtyAltitudes, 7, StateRecordKind::Binding},
    {kLinkDirtyAltitudes, 13, StateRecordKind::Binding},
    {kLinkDirtyAltitudes, 14, StateRecordKind::Binding},
    {kLinkDirtyAltitudes, 30, StateRecordKind::Binding},
    {kLinkDirtyAltitudes, 31, StateRecordKind::Binding},
    {kLinkDirtyNavSource, 2, StateRecordKind::Binding},
    {kLinkDirtyNavSource, 24, StateRecordKind::Binding},
    {kLinkDirtyNavSource, 50, StateRecordKind::PositionSource},
    {kLinkDirtyApModes, 25, StateRecordKind::Binding},
    {kLinkDirtyApModes, 49, StateRecordKind::Binding},
    {kLinkDirtyApModes, 51, StateRecordKind::ApproachWord},
    {kLinkDirtyApproachExecuted, 6, StateRecordKind::Binding},
    {kLinkDirtyVerticalMode, 7, StateRecordKind::Binding},
    {kLinkDirtyApproachMode, 32, StateRecordKind::Binding},
    {kStateKey93Bits, 93, StateRecordKind::Binding},
    {kLinkDirtyFuel, 34, StateRecordKind::Binding},
    {kLinkDirtyFuel, 11, StateRecordKind::Binding},
    {kStateCourseGps1, 54, StateRecordKind::Binding},
    {kLinkDirtyGps1Course, 26, StateRecordKind::Binding},
    {kLinkDirtyGps2Course, 29, StateRecordKind::Binding},
    {kLinkDirtyNav1Course, 27, StateRecordKind::Binding},
    {kLinkDirtyNav2Course, 28, StateRecordKind::Binding},
};

bool stateSettingOn(const std::atomic<int>& setting) { return setting.load(kRelaxed) != 0; }

void stateRecordHeader(DULink& link, std::uint8_t* message, std::uint8_t type)
{
    message[0] = static_cast<std::uint8_t>(link.unitNumber());
    message[1] = kLinkBroadcast;
    message[2] = kLinkInitialHops;
    message[3] = type;
}

}  // namespace

void buildStateRecords(DULink& link, const LinkSnapshot& snap)
{
    std::uint32_t bits = snap.main & kLinkStateRecordBits;
    // The gates, as the writer's turn already applied them (kept here for a direct call).
    if (!stateSettingOn(gDimmerLink)) bits &= ~kLinkDirtyBrightness;
    if (!stateSettingOn(gShareSelectedHeading)) bits &= ~kLinkDirtyHeading;
    if (!stateSettingOn(gShareNavMode)) bits &= ~(kLinkDirtyNavSource | kLinkDirtyApModes);
    if (!stateSettingOn(gShareSelectedCourses)) bits &= ~kLinkCourseBits;
    if (!bits) return;

    StateSaver* saver = gStateSaver;
    std::uint8_t message[kLinkMaxMessage];
    stateRecordHeader(link, message, kLinkStateRecords);
    std::size_t length = kLinkHeaderSize;
    char text[32];
    for (const StateRecordStep& step : kStateRecordOrder) {
        if (!(bits & step.bits)) continue;
        switch (step.kind) {
        case StateRecordKind::Binding:
            if (PersistedValue* value = saver ? saver->findValue(step.key) : nullptr)
                link.packStateRecord(message, length, *value);
            break;
        case StateRecordKind::ApproachWord:
            if (gApproachMode.load(kRelaxed) != kApproachGpsv) break;
            std::snprintf(text, sizeof text, "%u=%d", static_cast<unsigned>(step.key), gApproachCaptured.load(kRelaxed));
            link.packText(message, length, text);
            break;
        case StateRecordKind::PositionSource:
            std::snprintf(text, sizeof text, "%u=%d", static_cast<unsigned>(step.key), gPositionSource.load(kRelaxed));
            link.packText(message, length, text);
            break;
        }
    }
    if (length > kLinkHeaderSize) link.queueMessage(message, length, kLinkOwnTag);
}

int buildSettingRecordSet(DULink& link, std::uint16_t setNumber)
{
    const std::size_t keyCount = link.pendingSettingKeys();
    std::vector<SettingKey> keys(keyCount);
    keys.resize(link.copySettingKeys(keys.data(), keys.size()));
    // Only keys of registered items are queued; one the store no longer has is left out, so that
    // the record numbers stay contiguous and the set can complete.
    std::vector<SetupItem*> items;
    items.reserve(keys.size());
    if (SettingsStore* store = gSettingsStore)
        for (SettingKey key : keys)
            if (SetupItem* item = store->findItem(key)) items.push_back(item);
    if (items.empty() || items.size() > 0xFFFF) return kLinkSetNotBuilt;

    std::uint8_t message[kLinkMaxMessage];
    stateRecordHeader(link, message, kLinkSettingRecords);
    const auto count = static_cast<std::uint16_t>(items.size());
    message[4] = static_cast<std::uint8_t>(setNumber >> 8);
    message[5] = static_cast<std::uint8_t>(setNumber);
    message[6] = static_cast<std::uint8_t>(count >> 8);
    message[7] = static_cast<std::uint8_t>(count);
    std::size_t length = kLinkHeaderSize + 4;
    int messages = 1;
    for (std::uint16_t i = 0; i < count; ++i)
        if (link.packSettingRecord(message, length, i, *items[i])) ++messages;
    link.queueMessage(message, length, kLinkOwnTag);
    return messages;
}

namespace {

// One received "key=value" record, split in place: key and value are NUL-terminated.
struct ReceivedLinkRecord {
    SettingKey key = 0;
    const char* value = nullptr;
};

// Splits the record text (NUL-terminated, within the copy) at its first '='. False without one.
bool splitLinkRecord(char* text, ReceivedLinkRecord& record)
{
    char* equals = std::strchr(text, '=');
    if (!equals) return false;
    *equals = 0;
    record.key = parseStateUInt(text);
    record.value = equals + 1;
    return true;
}

// The second number of a vertical-mode pair: the text after the first blank, else the whole text.
int pairSecondNumber(const char* text)
{
    const char* blank = std::strchr(text, ' ');
    return parseStateInt(blank ? blank + 1 : text);
}

void applyRemoteBinding(StateSaver* saver, StateKey key, const char* value)
{
    if (PersistedValue* binding = saver ? saver->findValue(key) : nullptr) binding->fromRemote(value);
}

void applyRemoteState(StateSaver* saver, StateKey key, const char* value)
{
    if (saver) saver->applyValue(key, value, 1);
}

void applyRemoteCourse(StateSaver* saver, StateKey key, const char* value)
{
    applyRemoteState(saver, key, value);
    const int source = key == 27 ? 2 : key == 28 ? 3 : -1;
    if (source < 0) return;
    int waiting = 2;
    gCdi.courseReminder.compare_exchange_strong(waiting, 1, kRelaxed);
    const int slot = source == 2 ? kCourseSlotNav1 : kCourseSlotNav2;
    sendCourseToNavRadio(source, gNavSourceCourses[slot].load(kRelaxed));
}

// The fuel on board entered on another display takes the way of an entry made here: under the
// engine page's mutex (the engine data's update writes back what is left after the fuel used, and
// a quantity stored between its read and its write would be lost) and with the endurance started
// again from the new quantity, so that this display's endurance and range follow at once instead
// of climbing towards it. A value that is not a number, is negative or does not fit the fuel word
// is dropped and the fuel on board stays as it was. Nothing is marked for sending again.
void applyRemoteFuel(StateSaver* saver, const char* value)
{
    if (!saver) return;
    const host::Parsed<double> parsed = host::parseDouble(std::string_view(value));
    if (!parsed.found() || parsed.outOfRange || !(parsed.value >= 0.0) ||
        parsed.value > static_cast<double>(std::numeric_limits<float>::max()))
        return;
    setFuelOnBoard(static_cast<float>(parsed.value));
    saver->requestSaveNow();
    saver->markDirty();
}

void applyRemoteStateRecord(const ReceivedLinkRecord& r)
{
    StateSaver* saver = gStateSaver;
    const char* v = r.value;
    switch (r.key) {
    case 6:
    case 32:
    case 93:
    case 54:
        applyRemoteBinding(saver, r.key, v);
        break;
    case 2:
        if (!stateSettingOn(gShareNavMode)) break;
        switch (parseStateInt(v)) {
        case 0: applyNavSourceGps1(true); break;
        case 2: applyNavSourceNav1(); break;
        case 3: applyNavSourceNav2(); break;
        case 4: applyNavSourceGps2(true); break;
        default: break;
        }
        break;
    case 50:
        if (!stateSettingOn(gShareNavMode)) break;
        switch (parseStateInt(v)) {
        case 0: applyNavSourceGps1(false); break;
        case 4: applyNavSourceGps2(false); break;
        default: break;
        }
        break;
    case 108:
        if (stateSettingOn(gShareNavMode) && gInternalPlanIsSource.load(kRelaxed) != 0 && parseStateUInt(v) == 0)
            gSharedLegSelection.store(-1, kRelaxed);
        break;
    case 51:
        if (stateSettingOn(gShareSelectedHeading)) gApproachCaptured.store(parseStateInt(v), kRelaxed);
        break;
    case 18:
        if (!stateSettingOn(gDimmerLink)) break;
        applyRemoteState(saver, r.key, v);
        gBrightnessOrigin.store(2, kRelaxed);
        if (PicController* pic = gPicController.load(std::memory_order_acquire)) pic->refreshBrightness();
        break;
    case 7:
        if ((!stateSettingOn(gLateralAutopilotFunctions) || !stateSettingOn(gVerticalAutopilotFunctions)) &&
            pairSecondNumber(v) != 8)
            gHoldModeFlags.fetch_or(0x2, kRelaxed);
        applyRemoteBinding(saver, r.key, v);
        break;
    case 3:
        if (stateSettingOn(gShareSelectedHeading)) applyRemoteState(saver, r.key, v);
        break;
    case 26:
    case 29:
    case 27:
    case 28:
        if (stateSettingOn(gShareSelectedCourses)) applyRemoteCourse(saver, r.key, v);
        break;
    case 25:
    case 49:
        if (stateSettingOn(gShareNavMode)) applyRemoteState(saver, r.key, v);
        break;
    case 31:
        applyRemoteState(saver, r.key, v);
        gTargetAltitude.store(gSelectedAltitude.load(kRelaxed), kRelaxed);
        setAutopilotModeChanged();
        if (saver) {
            saver->requestSaveNow();
            saver->markDirty();
        }
        break;
    case 11:
        applyRemoteFuel(saver, v);
        break;
    default:
        applyRemoteState(saver, r.key, v);
        break;
    }
}

}  // namespace

void DULink::receiveStateRecords(const std::uint8_t* payload, std::size_t length)
{
    if (!payload || length == 0 || length > kLinkMaxMessage) return;
    char copy[kLinkMaxMessage];
    std::size_t pos = 0;
    while (pos < length) {
        const std::uint8_t* start = payload + pos;
        const std::uint8_t* end = payload + length;
        const std::uint8_t* nul = std::find(start, end, std::uint8_t{0});
        if (nul == end) return;  // the record's NUL is not in the message: dropped
        const std::size_t n = static_cast<std::size_t>(nul - start);
        std::memcpy(copy, start, n);
        copy[n] = 0;
        pos += n + 1;
        ReceivedLinkRecord record;
        if (splitLinkRecord(copy, record)) applyRemoteStateRecord(record);
    }
}

namespace {

// One of this unit's compared engine limits: the only settings another display sends.
bool isComparedLimitKey(SettingKey key)
{
    const ItemList* list = gComparedLimitItems;
    if (!list || key == 0) return false;
    for (const SetupItem* item : list->items())
        if (item && item->key() == key) return true;
    return false;
}

// The records of a setting message, walked without applying anything: how many there are.
std::uint32_t countSettingRecords(const std::uint8_t* payload, std::size_t length)
{
    std::uint32_t records = 0;
    std::size_t pos = 4;
    while (pos + 2 <= length) {
        const std::uint8_t* start = payload + pos + 2;
        const std::uint8_t* nul = std::find(start, payload + length, std::uint8_t{0});
        if (nul == payload + length) break;
        pos += 2 + static_cast<std::size_t>(nul - start) + 1;
        ++records;
    }
    return records;
}

}  // namespace

void DULink::receiveSettingRecords(std::uint8_t source, const std::uint8_t* payload, std::size_t length)
{
    if (!payload || length < 4 || length > kLinkMaxMessage) return;
    // A unit that never said hello with its serial sends nothing that is applied; its records do
    // not touch the order of a set from a known unit either.
    if (!unitHeard(source)) {
        settingRecordsRefused_.fetch_add(countSettingRecords(payload, length), kRelaxed);
        return;
    }
    const auto count = static_cast<std::uint16_t>(payload[2] << 8 | payload[3]);
    char copy[kLinkMaxMessage];
    std::size_t pos = 4;
    while (pos + 2 <= length) {
        const auto number = static_cast<std::uint16_t>(payload[pos] << 8 | payload[pos + 1]);
        const std::uint8_t* start = payload + pos + 2;
        const std::uint8_t* end = payload + length;
        const std::uint8_t* nul = std::find(start, end, std::uint8_t{0});
        if (nul == end) return;  // the record's NUL is not in the message: dropped
        const std::size_t n = static_cast<std::size_t>(nul - start);
        std::memcpy(copy, start, n);
        copy[n] = 0;
        pos += 2 + n + 1;
        ReceivedLinkRecord record;
        if (!splitLinkRecord(copy, record)) continue;  // not a record
        if (number != 0 && number != static_cast<std::uint16_t>(settingsLastApplied_ + 1)) {
            settingsLastApplied_ = 0xFFFF;
            continue;
        }
        SettingsStore* store = gSettingsStore;
        if (number == 0) settingsSetApplied_ = false;
        // Only the engine limits travel as settings ("SEND LIMITS"); any other key (a servo
        // direction, a port binding) is refused. The record still counts in the set's order.
        if (isComparedLimitKey(record.key)) {
            if (store) store->applyValue(record.key, record.value);
            settingsSetApplied_ = true;
        } else {
            settingRecordsRefused_.fetch_add(1, kRelaxed);
        }
        if (number == static_cast<std::uint16_t>(count - 1)) {
            settingsLastApplied_ = 0xFFFF;
            // Saved only when the set changed something here.
            if (store && settingsSetApplied_) store->markDirty();
            settingsSetApplied_ = false;
        } else {
            settingsLastApplied_ = number;
        }
    }
}
