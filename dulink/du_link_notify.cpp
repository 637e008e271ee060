// The link's change masks and notify operations, and the freshness of received data.
#include "dulink/du_link.h"

#include "base/demo_mode.h"
#include "dulink/link_arinc_messages.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "sensors/engine_data.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {


// Any nonzero value counts as enabled. The relaxed load is enough because only the setting's own
// value is read, with nothing ordered against it.
bool on(const std::atomic<int>& setting) { return setting.load(kRelaxed) != 0; }

// The monitor's event counts reach 10 when the engine has been running or stopped for ten frames.
constexpr std::uint8_t kEngineEventCount = 10;

// All five bytes are zeroed first, so a null or short source still yields a terminated ident. At
// most four characters are copied, so the fifth byte always stays 0; "ABCDEF" becomes "ABCD".
void copyIdent(char (&to)[5], const char* from)
{
    std::memset(to, 0, sizeof to);
    if (!from) return;
    for (int i = 0; i < 4 && from[i]; ++i) to[i] = from[i];
}

// Keeps caller-supplied list counts within 0..kLinkRadioListMax, so a negative count copies
// nothing and an oversized one is cut to the maximum.
int clampCount(int count) { return std::clamp(count, 0, kLinkRadioListMax); }

}  // namespace

// Bits are OR-ed in under linkMutex_, so marks made before the writer runs merge into one pending
// mask. The writer is woken only after the lock is released.
void DULink::orMain(std::uint32_t bits)
{
    {
        std::lock_guard lock(linkMutex_);
        pending_.main |= bits;
    }
    wakeWriter();
}

void DULink::markDirty(unsigned bits) { orMain(bits); }

void DULink::markAutopilotDirty(unsigned bits)
{
    {
        std::lock_guard lock(linkMutex_);
        pending_.autopilot |= bits;
    }
    wakeWriter();
}

// When the setting is off, nothing is marked and the writer is not woken; the same gate pattern is
// used by the other mark functions below.
void DULink::markAoaDirty()
{
    if (!on(gSendMeasuredAoaData)) return;
    {
        std::lock_guard lock(linkMutex_);
        pending_.other |= kLinkOtherAoa;
    }
    wakeWriter();
}

void DULink::markEngineDataDirty()
{
    if (!on(gSendOkuData)) return;
    // The snapshot is taken before locking, so the engine data is not read while linkMutex_ is
    // held.
    const EngineData data = gEngineData.snapshot();
    {
        std::lock_guard lock(linkMutex_);
        // The record's two event bytes: the engine stop and the fuel flow stop counts.
        if (data.stopCount == kEngineEventCount) pending_.engineEvents[0] = 1;
        if (data.flowStopCount == kEngineEventCount) pending_.engineEvents[1] = 1;
        pending_.main |= kLinkDirtyEngineData;
    }
    wakeWriter();
}

void DULink::markAnalogDirty()
{
    if (!on(gSendAnalogInputs)) return;
    const host::Tick now = host::tick();
    {
        std::lock_guard lock(linkMutex_);
        // Rate limit: the first call always passes because analogMarked_ starts false. A later
        // call within kAnalogMarkMs of the last accepted one returns here; the lock_guard releases
        // on return, and the writer is not woken.
        if (analogMarked_ && host::ageMs(now, lastAnalogMark_) < kAnalogMarkMs) return;
        analogMarked_ = true;
        lastAnalogMark_ = now;
        pending_.main |= kLinkDirtyAnalog;
    }
    wakeWriter();
}

void DULink::markArincDirty(unsigned bits)
{
    if (!on(gSendArincData)) return;
    {
        std::lock_guard lock(linkMutex_);
        pending_.arincGroups |= bits;
    }
    wakeWriter();
}

void DULink::markArincLabelDirty(unsigned index)
{
    if (!on(gSendArincData)) return;
    // Shifting 1u by 32 or more is undefined, so larger indices are ignored, though the writer is
    // still woken. For example, index 5 sets bit 0x20.
    if (index < 32) {
        std::lock_guard lock(linkMutex_);
        pending_.arincLabels |= 1u << index;
    }
    wakeWriter();
}

void DULink::markGpsDirty(unsigned groups)
{
    // In demo mode the demo-data setting decides whether GPS changes travel, and the GPS setting
    // is ignored.
    const bool allowed = gDemoMode.load(kRelaxed) ? on(gSendDemoData) : on(gSendGpsData);
    if (!allowed) return;
    {
        std::lock_guard lock(linkMutex_);
        pending_.gps |= groups;
    }
    wakeWriter();
}

void DULink::queueSettingKey(SettingKey key)
{
    // Only keys of registered set-up items travel: the list never holds a key the set could not
    // carry.
    SettingsStore* store = gSettingsStore;
    if (!store || !store->findItem(key)) return;
    // The list grows by 32 keys; the larger array is allocated outside the mutex (another thread
    // may have grown the list meanwhile: then the spare is simply freed).
    SettingKey* spare = nullptr;
    std::size_t spareCapacity = 0;
    bool stored = false;
    // Up to four rounds. Trace from an empty list with capacity 0: round one finds no room, asks
    // for 32 and allocates them outside the lock. Round two swaps the spare in, sets capacity 32
    // and stores the key. If every round races with other threads, the key is dropped.
    for (int attempt = 0; attempt < 4 && !stored; ++attempt) {
        std::size_t needed = 0;
        {
            std::lock_guard lock(linkMutex_);
            // The spare is used only if the list is still full and the spare is larger than the
            // current capacity. If another thread grew the list meanwhile, the spare is left for
            // deletion below.
            if (settingKeyCount_ == settingKeyCapacity_ && spare && spareCapacity > settingKeyCapacity_) {
                std::copy(settingKeys_, settingKeys_ + settingKeyCount_, spare);
                std::swap(spare, settingKeys_);  // spare now holds the old array
                settingKeyCapacity_ = spareCapacity;
            }
            if (settingKeyCount_ < settingKeyCapacity_) {
                settingKeys_[settingKeyCount_++] = key;
                pending_.main |= kLinkDirtySettings;
                stored = true;
            } else {
                needed = settingKeyCapacity_ + 32;
            }
        }
        // Here spare holds either the replaced old array or an unused spare. Either way it is
        // freed outside the lock; delete[] on nullptr does nothing.
        delete[] spare;
        spare = nullptr;
        if (!stored) {
            spare = new (std::nothrow) SettingKey[needed];
            spareCapacity = needed;
            // Allocation failure ends the attempts, but the writer is still woken for any settings
            // already queued.
            if (!spare) break;  // the key is lost
        }
    }
    wakeWriter();
}

void DULink::queueFlightPlanEdit(const std::uint8_t* bytes, std::size_t length)
{
    // Empty input, null input or input longer than kPlanEditMax is dropped without waking the
    // writer. The length then fits in the uint8_t field.
    if (!bytes || length == 0 || length > kPlanEditMax) return;
    auto* edit = new (std::nothrow) PlanEdit;
    if (!edit) return;
    std::copy(bytes, bytes + length, edit->bytes);
    edit->length = static_cast<std::uint8_t>(length);
    {
        std::lock_guard lock(linkMutex_);
        // Edit numbers skip 0: the acknowledged number starts at 0 and would free an edit 0 unsent.
        if (++nextEditNumber_ == 0) nextEditNumber_ = 1;
        edit->number = nextEditNumber_;
        // Appending at the tail keeps the edits in first-in, first-out order for the writer.
        if (editTail_)
            editTail_->next = edit;
        else
            editHead_ = edit;
        editTail_ = edit;
        pending_.main |= kLinkDirtyPlanEdits;
    }
    wakeWriter();
}

void DULink::sendFlightPlanEdit(const std::uint8_t (&edit)[5])
{
    // The six-byte item is a leading 0 followed by the five edit bytes.
    const std::uint8_t item[6] = {0, edit[0], edit[1], edit[2], edit[3], edit[4]};
    queueFlightPlanEdit(item, sizeof item);
}

void DULink::sendFlightPlanEdit(const char* ident)
{
    std::uint8_t edit[5] = {};
    // Copies up to five characters and stops at the terminator; the remaining bytes stay 0. A null
    // ident sends an all-zero edit.
    for (std::size_t i = 0; ident && i < sizeof edit && ident[i] != '\0'; ++i) edit[i] = static_cast<std::uint8_t>(ident[i]);
    sendFlightPlanEdit(edit);
}

void DULink::markDemoControl()
{
    {
        std::lock_guard lock(linkMutex_);
        pending_.demo |= kLinkDemoControl;
        pending_.main |= kLinkDirtyDemo;
    }
    wakeWriter();
}

bool DULink::queueDemoData(const std::uint8_t* bytes, std::size_t length, bool numbered)
{
    bool queued = false;
    // Accepts only non-null data with a length from 1 to kDemoDataLimit - 1. The writer is woken
    // and false is returned otherwise.
    if (bytes && length > 0 && length < kDemoDataLimit) {
        bool held = false;
        // An unnumbered item is refused while any numbered item is unacknowledged. This first
        // check under the lock avoids allocating when the answer is already known.
        if (!numbered) {
            std::lock_guard lock(linkMutex_);
            held = demoUnacknowledged_ != 0;
        }
        if (!held) {
            auto* item = new (std::nothrow) DemoItem;
            auto* copy = new (std::nothrow) std::uint8_t[length];
            if (item && copy) {
                std::copy(bytes, bytes + length, copy);
                item->bytes = copy;
                item->length = static_cast<std::uint16_t>(length);
                std::lock_guard lock(linkMutex_);
                // The count is checked again under the lock because it may have changed since the
                // first check.
                if (numbered || demoUnacknowledged_ == 0) {
                    if (numbered) {
                        // Numbered items skip 0, like plan edits, and each one raises the
                        // unacknowledged count that blocks unnumbered data.
                        if (++nextDemoNumber_ == 0) nextDemoNumber_ = 1;
                        item->number = nextDemoNumber_;
                        ++demoUnacknowledged_;
                    }
                    if (demoTail_)
                        demoTail_->next = item;
                    else
                        demoHead_ = item;
                    demoTail_ = item;
                    pending_.demo |= kLinkDemoData;
                    pending_.main |= kLinkDirtyDemo;
                    queued = true;
                }
            }
            // If either allocation failed or the item was refused, both buffers are freed here;
            // deleting a null pointer is harmless.
            if (!queued) {
                delete[] copy;
                delete item;
            }
        }
    }
    wakeWriter();
    return queued;
}

// Returns a pointer into pending_, so callers use it only while holding linkMutex_. It returns
// null for a radio outside 0..kLinkRadioCount - 1.
LinkRadioCommands* DULink::radioCopy(int radio)
{
    return radio >= 0 && radio < kLinkRadioCount ? &pending_.radioCommands[radio] : nullptr;
}

void DULink::sendComFrequency(int radio, int kHz, char mode)
{
    {
        std::lock_guard lock(linkMutex_);
        LinkRadioCommands* copy = radioCopy(radio);
        // Returning inside the locked block releases the lock and skips waking the writer.
        if (!copy) return;
        copy->comKHz = static_cast<std::uint32_t>(kHz);
        copy->comMode = mode;
        pending_.radio[radio] |= kLinkRadioCom;
    }
    wakeWriter();
}

void DULink::sendNavFrequency(int radio, int kHz, char mode)
{
    {
        std::lock_guard lock(linkMutex_);
        LinkRadioCommands* copy = radioCopy(radio);
        if (!copy) return;
        copy->navKHz = static_cast<std::uint32_t>(kHz);
        copy->navMode = mode;
        pending_.radio[radio] |= kLinkRadioNav;
    }
    wakeWriter();
}

void DULink::sendAirportFrequencies(int radio, int list, const char* identifier, int count, const int* frequencies,
                                    const int* kinds)
{
    // Only list numbers 0 to 9 are accepted.
    if (list < 0 || list > 9) return;
    // Without frequencies the count becomes 0, but the list number and identifier are still
    // stored. Missing kinds are sent as 0.
    count = frequencies ? clampCount(count) : 0;
    {
        std::lock_guard lock(linkMutex_);
        LinkRadioCommands* copy = radioCopy(radio);
        if (!copy) return;
        copy->airportList = list;
        copyIdent(copy->airportIdent, identifier);
        copy->airportCount = count;
        for (int i = 0; i < count; ++i) {
            copy->airportFrequencies[i] = frequencies[i];
            copy->airportKinds[i] = kinds ? kinds[i] : 0;
        }
        pending_.radio[radio] |= kLinkRadioAirportFrequencies;
    }
    wakeWriter();
}

void DULink::sendAirportNavaids(int radio, const char* identifier, int count, const char* const* identifiers,
                                const int* frequencies)
{
    // Both arrays are needed; if either is null, only the airport identifier is sent, with an
    // empty list.
    count = identifiers && frequencies ? clampCount(count) : 0;
    {
        std::lock_guard lock(linkMutex_);
        LinkRadioCommands* copy = radioCopy(radio);
        if (!copy) return;
        copyIdent(copy->navaidAirportIdent, identifier);
        copy->airportNavaidCount = count;
        for (int i = 0; i < count; ++i) {
            copyIdent(copy->airportNavaidIdents[i], identifiers[i]);
            copy->airportNavaidFrequencies[i] = frequencies[i];
        }
        pending_.radio[radio] |= kLinkRadioAirportNavaids;
    }
    wakeWriter();
}

void DULink::sendNearbyNavaids(int radio, int count, const char* const* identifiers, const int* frequencies)
{
    count = identifiers && frequencies ? clampCount(count) : 0;
    {
        std::lock_guard lock(linkMutex_);
        LinkRadioCommands* copy = radioCopy(radio);
        if (!copy) return;
        copy->nearbyCount = count;
        for (int i = 0; i < count; ++i) {
            copyIdent(copy->nearbyIdents[i], identifiers[i]);
            copy->nearbyFrequencies[i] = frequencies[i];
        }
        pending_.radio[radio] |= kLinkRadioNearbyNavaids;
    }
    wakeWriter();
}

void DULink::markRadioDataDirty(int radio)
{
    // The radio is limited to 0 or 1 before it indexes gSendSl30Data.
    if (radio < 0 || radio > 1 || !on(gSendSl30Data[radio])) return;
    {
        std::lock_guard lock(linkMutex_);
        pending_.radio[radio] |= kLinkRadioReceivedData;
    }
    wakeWriter();
}

// Alarm events form a first-in, first-out list headed by pending_.alarms. If allocation fails, the
// event is lost but the writer is still woken. The callers below use kind 0 to acknowledge, 1 to
// inhibit for a duration and 2 to inhibit at once.
void DULink::appendAlarm(std::uint32_t id, std::uint32_t kind, std::uint32_t durationMs)
{
    auto* event = new (std::nothrow) LinkAlarmEvent{id, kind, durationMs, nullptr};
    if (event) {
        std::lock_guard lock(linkMutex_);
        if (alarmTail_)
            alarmTail_->next = event;
        else
            pending_.alarms = event;
        alarmTail_ = event;
    }
    wakeWriter();
}

void DULink::sendAlarmAcknowledge(std::uint32_t id) { appendAlarm(id, 0, 0); }
void DULink::sendAlarmInhibit(std::uint32_t id, std::uint32_t durationMs) { appendAlarm(id, 1, durationMs); }
void DULink::sendAlarmInhibitAtOnce(std::uint32_t id) { appendAlarm(id, 2, 0); }

void DULink::markZaonTrafficDirty()
{
    if (on(gSendTraffic)) orMain(kLinkDirtyZaonTraffic);
}

void DULink::markGtx330TrafficDirty()
{
    if (on(gSendTraffic)) orMain(kLinkDirtyGtx330Traffic);
}

void DULink::markAdsbTrafficDirty()
{
    if (on(gSendTraffic)) orMain(kLinkDirtyAdsbTraffic);
}

// A nonzero flag marks the alarm data, and zero marks the status.
void DULink::markCoGuardianDirty(int flag) { orMain(flag ? kLinkDirtyCoAlarm : kLinkDirtyCoStatus); }

// This message bypasses the pending masks and is queued directly, and only while connected.
// ownHeader fills the start, byte 4 is 1, and bytes 5 to 7 carry the low 8 bits of command, a and
// b; for example, a = 300 is sent as 44.
void DULink::sendVpxCommand(int command, int a, int b)
{
    if (!isConnected()) return;
    std::uint8_t message[8] = {};
    ownHeader(message, kLinkVpx);
    message[4] = 1;
    message[5] = static_cast<std::uint8_t>(command);
    message[6] = static_cast<std::uint8_t>(a);
    message[7] = static_cast<std::uint8_t>(b);
    queueMessage(message, sizeof message, kLinkOwnTag);
}

void DULink::sendLimitsToOthers()
{
    // Each differing key goes through queueSettingKey, so keys without a registered item are still
    // filtered out.
    for (SettingKey key : differingKeys()) queueSettingKey(key);
    restoreMainPageMenu();
}

// The value and tick are stored relaxed, then the arrival flag is stored with release. A reader
// that sees the flag through the acquire load in updateFreshness also sees that value and tick.
void DULink::noteReceived(LinkReceived what, int value)
{
    const auto i = static_cast<std::size_t>(what);
    receivedValue_[i].store(value, kRelaxed);
    receivedTick_[i].store(host::tick(), kRelaxed);
    receivedArrived_[i].store(true, std::memory_order_release);
}

void DULink::updateFreshness()
{
    struct Window {
        LinkReceived what;
        std::uint32_t ms;
        bool needsValue;  // the valid flag set, or a fix quality of at least 1
    };
    static constexpr Window kWindows[] = {
        {LinkReceived::AnalogData, 2000, false},       {LinkReceived::ArincNav1, 2000, false},
        {LinkReceived::ArincNav2, 2000, false},        {LinkReceived::ArincGpsStatus1, 10000, false},
        {LinkReceived::ArincGpsStatus2, 10000, false}, {LinkReceived::ArincTraffic, 15000, false},
        {LinkReceived::ArincStatus, 15000, false},     {LinkReceived::GpsNav, 10000, true},
        {LinkReceived::GpsFix, 10000, true},           {LinkReceived::GpsDestination, 10000, true},
    };
    const host::Tick now = host::tick();
    for (const Window& w : kWindows) {
        const auto i = static_cast<std::size_t>(w.what);
        bool fresh = receivedArrived_[i].load(std::memory_order_acquire);
        if (fresh) {
            const host::Tick at = receivedTick_[i].load(kRelaxed);
            // Data stays fresh while younger than its window; for example, analog data stamped
            // 1500 ms ago is fresh and 2000 ms ago is stale. A stamp ahead of now was written
            // after now was read, so it also counts as fresh.
            fresh = host::isAhead(now, at) || host::ageMs(now, at) < w.ms;
            // For the GPS entries, a value below 1 marks the data stale even when it has just
            // arrived.
            if (w.needsValue && receivedValue_[i].load(kRelaxed) < 1) fresh = false;
        }
        fresh_[i].store(fresh, kRelaxed);
    }
    // This runs after the loop so the bearings use the Nav1 and Nav2 freshness just computed.
    refreshRelayedBearings(isFresh(LinkReceived::ArincNav1), isFresh(LinkReceived::ArincNav2));
}

// Reports the result of the last updateFreshness run, not the current age of the data.
bool DULink::isFresh(LinkReceived what) const { return fresh_[static_cast<std::size_t>(what)].load(kRelaxed); }
