/*
 * Keeps the flight ID as eight bytes in gFlightId and converts it to and from text for the
 * settings store and the page. Every read and write holds gFlightIdMutex. Editing happens on the
 * Flight ID editor page, which select opens.
 */
#include "setup_pages/flight_id_item.h"

#include "settings/port_settings.h"
#include "setup_pages/text_editor_pages.h"

#include <cstring>

FlightIdItem::FlightIdItem(SettingKey key, const wchar_t* label) : SetupItem(key, label)
{
    std::lock_guard lock(gFlightIdMutex);
    std::memset(gFlightId, ' ', sizeof gFlightId);
}

void FlightIdItem::parseValue(const char* text)
{
    // The buffer starts all blank, so short or null text is padded; for example, "N123\r\n"
    // becomes "N123" followed by four blanks.
    char value[8];
    std::memset(value, ' ', sizeof value);
    for (std::size_t i = 0; text != nullptr && i < sizeof value; ++i) {
        const char c = text[i];
        if (c == '\0' || c == '\r' || c == '\n') break;
        value[i] = c;
    }
    // The value is built in a local buffer so the lock is held only for the copy.
    std::lock_guard lock(gFlightIdMutex);
    std::memcpy(gFlightId, value, sizeof value);
}

std::string FlightIdItem::text() const
{
    std::lock_guard lock(gFlightIdMutex);
    return std::string(gFlightId, sizeof gFlightId);
}

int FlightIdItem::formatValue(char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0) return 0;
    const std::string value = text();
    // Copies at most size - 1 characters to leave room for the terminator; for example, size 5
    // gives four characters.
    const std::size_t n = std::min(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

bool FlightIdItem::valueEquals(const char* text)
{
    if (text == nullptr) return false;
    const std::string value = this->text();
    // The texts are equal when the first eight characters match and text has at least eight.
    // Longer text with the same start also matches, but shorter text such as "N123" does not.
    return std::strncmp(value.data(), text, value.size()) == 0 && std::strlen(text) >= value.size();
}

int FlightIdItem::select()
{
    if (FlightIdEditorPage* editor = gFlightIdEditorPage)
        editor->open();
    return 1;
}

void FlightIdItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const std::string value = text();
    // Widens each byte to one wchar_t without any character set conversion.
    drawValueText(dc, valueRect, std::wstring(value.begin(), value.end()));
}
