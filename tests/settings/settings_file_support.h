#pragma once
// Settings files for tests: a body with the trailer the settings store writes.

#include <cstdint>
#include <string>

// "UPDATE=<update>\n" + body + "CHECKTYPE=SETTINGS\n" + "CHECKSIZE=..\n" + "CHECKSUM=..\n".
inline std::string settingsFile(unsigned update, const std::string& body, const std::string& type = "SETTINGS")
{
    std::string text = std::string("UPDATE=").append(std::to_string(update)) + "\n" + body;
    if (!type.empty())
        text += "CHECKTYPE=" + type + "\n";
    text += std::string("CHECKSIZE=").append(std::to_string(text.size())) + "\n";
    std::uint32_t sum = 0;
    for (unsigned char c : text)
        sum += c;
    return text + "CHECKSUM=" + std::to_string(sum) + "\n";
}
