/*
 * Builds and receives the numbered limits sets and keeps the comparison's results. The builder
 * packs each visible compared-limit item as a record behind a set number and count. The receiver
 * walks a peer's records, compares each value with this display's item and stores the differing
 * keys in the limits state, always under that state's own mutex.
 */
#include "dulink/link_limits_messages.h"

#include "dulink/link_byte_order.h"
#include "dulink/link_message_builders.h"
#include "dulink/link_nav_stores.h"
#include "host/memory_order.h"
#include "settings/item_list.h"
#include "settings/settings_store.h"
#include "settings/setup_item.h"
#include "settings/setup_tree.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <mutex>

namespace {

constexpr std::size_t kLimitsKeyDigits = 10;

}  // namespace

int buildLimitsSet(DULink& link, std::uint16_t setNumber)
{
    const ItemList* list = gComparedLimitItems;
    std::uint8_t message[kLinkMaxMessage];
    linkbytes::ownHeader(link, message, kLinkLimits);
    const int count = list ? list->count(true) : 0;
    // No visible limit: nothing to compare, and a set without records could never come back
    // complete; it counts as acknowledged at once.
    if (count == 0) return kLinkSetNotBuilt;
    // Payload layout: set number, then record count, both big-endian, then the records; a receiver
    // sees the set complete when record count - 1 arrives.
    linkbytes::putBe16(message + kLinkHeaderSize, setNumber);
    linkbytes::putBe16(message + kLinkHeaderSize + 2, static_cast<std::uint32_t>(count));
    std::size_t length = kLinkHeaderSize + 4;
    int queued = 0;
    std::uint16_t record = 0;
    if (list) {
        for (SetupItem* item : list->items()) {
            if (!item || item->isHidden()) continue;
            if (record >= count) break;  // an item shown meanwhile: the count already went out
            // Each true return from packSettingRecord adds one to the queued count; the final
            // queueMessage adds one more, so the result counts queued messages.
            if (link.packSettingRecord(message, length, record, *item)) ++queued;
            ++record;
        }
    }
    if (link.queueMessage(message, length, kLinkOwnTag)) ++queued;
    return queued;
}

void DULink::closeRingForLimits()
{
    // The limits bit makes the writer's next turn send this display's set.
    ringClosed_.store(1, kRelaxed);
    markDirty(kLinkDirtyLimits);
}

std::vector<SettingKey> DULink::differingKeys() const
{
    const LinkLimitsState& s = navStores().limits;
    std::lock_guard lock(s.mutex);
    return s.differingKeys;
}

std::size_t DULink::copyDifferingKeys(SettingKey* keys, std::size_t capacity) const
{
    const LinkLimitsState& s = navStores().limits;
    std::lock_guard lock(s.mutex);
    // At most capacity keys are copied, e.g. 5 differing and capacity 3 gives 3; a null buffer
    // copies nothing and returns 0, not the key count.
    const std::size_t n = std::min(capacity, s.differingKeys.size());
    if (keys) std::copy_n(s.differingKeys.begin(), n, keys);
    return keys ? n : 0;
}

void receiveLimitsSet(DULink& link, std::uint8_t source, const std::uint8_t* p, std::size_t length)
{
    // Four bytes of set number and count plus a record number are the least a record needs.
    if (length < 6) return;
    LinkLimitsState& s = link.navStores().limits;
    const std::uint16_t count = linkbytes::be16(p + 2);
    {
        std::lock_guard lock(s.mutex);
        ++s.setsReceived;
    }
    std::size_t at = 4;
    // A record is a big-endian number and a NUL-terminated text; at + 2 < length demands a text
    // byte after the number, and a text without its NUL ends the walk.
    while (at + 2 < length) {
        const std::uint16_t record = linkbytes::be16(p + at);
        // The record's text runs to its NUL, which must lie inside the message.
        const std::uint8_t* text = p + at + 2;
        const void* nul = std::memchr(text, 0, length - at - 2);
        if (!nul) return;
        const std::size_t textLength = static_cast<const std::uint8_t*>(nul) - text;
        at += 2 + textLength + 1;
        // A record counts only when its text holds '='; one without is passed over.
        const void* equals = std::memchr(text, '=', textLength);
        if (!equals) continue;
        const std::size_t keyLength = static_cast<const std::uint8_t*>(equals) - text;
        // The key: decimal digits; any other key text names no setting.
        std::uint64_t key = 0;
        // Example: text "123=45" gives keyLength 3, key 123 and value "45". Ten digits at most
        // keep the uint64 sum from overflowing before the SettingKey range check.
        bool keyValid = keyLength > 0 && keyLength <= kLimitsKeyDigits;
        for (std::size_t k = 0; keyValid && k < keyLength; ++k) {
            keyValid = text[k] >= '0' && text[k] <= '9';
            key = key * 10 + static_cast<std::uint64_t>(text[k] - '0');
        }
        keyValid = keyValid && key <= std::numeric_limits<SettingKey>::max();
        if (keyValid) {
            const std::string value(reinterpret_cast<const char*>(text) + keyLength + 1, textLength - keyLength - 1);
            SetupItem* item = gSettingsStore ? gSettingsStore->findItem(static_cast<SettingKey>(key)) : nullptr;
            // Only a visible item whose value differs adds its key, and the find keeps each key in
            // the list once.
            if (item && !item->isHidden() && !item->valueEquals(value.c_str())) {
                std::lock_guard lock(s.mutex);
                if (std::find(s.differingKeys.begin(), s.differingKeys.end(), key) == s.differingKeys.end())
                    s.differingKeys.push_back(static_cast<SettingKey>(key));
            }
        }
        // The record numbered count - 1 closes the set, and later records in the message are not
        // read; a set from source 1 also triggers sending this display's own set.
        if (count != 0 && record == count - 1) {
            {
                std::lock_guard lock(s.mutex);
                s.lastRecord = 0xFFFF;
                s.completeSet = true;
                ++s.completeSets;
            }
            if (source == 1) link.closeRingForLimits();
            return;
        }
        std::lock_guard lock(s.mutex);
        s.lastRecord = record;
    }
}

std::uint32_t linkLimitsSetsReceived(const DULink& link)
{
    std::lock_guard lock(link.navStores().limits.mutex);
    return link.navStores().limits.setsReceived;
}

std::uint32_t linkLimitsCompleteSets(const DULink& link)
{
    std::lock_guard lock(link.navStores().limits.mutex);
    return link.navStores().limits.completeSets;
}
