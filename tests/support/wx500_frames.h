#pragma once
// WX-500 detector messages for tests, framed apart from the driver's own code: STX, the groups as
// given ('%', letter, fields, CR each), '.', the sum of the group bytes modulo 256 as two
// upper-case hexadecimal digits, ETX.
//
//   feedWx500(wx, "%IRA@D\r%H0900\r");   // runs one framed message through wx.receive

#include "traffic_wx/wx500.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

inline std::string wx500Frame(std::string_view groups)
{
    unsigned sum = 0;
    for (unsigned char c : groups) sum += c;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum & 0xFFu);
    std::string m = "\x02";
    m += groups;
    m += '.';
    m += digits;
    m += '\x03';
    return m;
}

inline void feedWx500(WX500& wx, std::string_view groups)
{
    const std::string m = wx500Frame(groups);
    wx.receive(reinterpret_cast<const std::uint8_t*>(m.data()), m.size());
}

// A detector that counts as bound to a reader port without a reader thread: the test feeds its
// messages with feedWx500 on its own thread.
class BoundWx500 : public WX500 {
public:
    bool hasReader() const override { return true; }
};
