// Packing text records into display-link messages: the state records (type 0x02) and the numbered
// setting records of the settings and limits sets (types 0x03 and 0x0B).

#include "dulink/du_link.h"
#include "settings/persisted_value.h"
#include "settings/setup_item.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A numbered set's message: header, set number (2), record count (2), then the records.
constexpr std::size_t kNumberedRecordsOffset = kLinkHeaderSize + 4;
// "key=value" and its NUL: a key of at most 10 digits, '=', a value of at most 127 bytes.
constexpr std::size_t kRecordTextSize = 11 + kValueTextSize + 1;

}  // namespace

bool DULink::packBytes(std::uint8_t* message, std::size_t& length, std::size_t restartOffset, const void* bytes,
                       std::size_t n)
{
    if (!message || restartOffset > kLinkMaxMessage || n > kLinkMaxMessage - restartOffset) return false;
    bool flushed = false;
    if (length > kLinkMaxMessage || n > kLinkMaxMessage - length) {
        if (length > restartOffset) queueMessage(message, std::min(length, kLinkMaxMessage), kLinkOwnTag);
        length = restartOffset;
        flushed = true;
    }
    std::memcpy(message + length, bytes, n);
    length += n;
    return flushed;
}

bool DULink::packText(std::uint8_t* message, std::size_t& length, const char* text)
{
    if (!text) return false;
    return packBytes(message, length, kLinkHeaderSize, text, std::strlen(text) + 1);
}

bool DULink::packStateRecord(std::uint8_t* message, std::size_t& length, PersistedValue& value)
{
    char valueText[kValueTextSize];
    valueText[0] = 0;
    value.toString(valueText, sizeof valueText, 0);
    char record[kRecordTextSize];
    const int n = std::snprintf(record, sizeof record, "%u=%s", static_cast<unsigned>(value.key()), valueText);
    if (n < 0) return false;
    return packText(message, length, record);
}

bool DULink::packSettingRecord(std::uint8_t* message, std::size_t& length, std::uint16_t record, SetupItem& item)
{
    char valueText[kValueTextSize];
    valueText[0] = 0;
    item.formatValue(valueText, sizeof valueText);
    std::uint8_t bytes[2 + kRecordTextSize];
    bytes[0] = static_cast<std::uint8_t>(record >> 8);
    bytes[1] = static_cast<std::uint8_t>(record);
    const int n = std::snprintf(reinterpret_cast<char*>(bytes + 2), kRecordTextSize, "%u=%s",
                                static_cast<unsigned>(item.key()), valueText);
    if (n < 0) return false;
    const std::size_t textLength = std::min(static_cast<std::size_t>(n), kRecordTextSize - 1);
    return packBytes(message, length, kNumberedRecordsOffset, bytes, 2 + textLength + 1);
}

void DULink::sendLegReset()
{
    std::uint8_t message[kLinkMaxMessage];
    ownHeader(message, kLinkStateRecords);
    std::size_t length = kLinkHeaderSize;
    char record[16];
    std::snprintf(record, sizeof record, "%u=%u", 108u, 0u);
    packText(message, length, record);
    queueMessage(message, length, kLinkOwnTag);
}
