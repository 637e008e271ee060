/*
 * Turns relay log records into single key=value text lines and back. formatRelayLogLine writes one
 * line, parseRelayLogLine reads one line into a RelayLogRecord, and readRelayLog runs the parser
 * over each line of a file and keeps the lines that parse.
 */
#include "sim/relay_log.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sim {

std::string formatRelayLogLine(const RelayLogRecord& r)
{
    // snprintf cuts the head at 159 characters, so a very long action string is truncated rather
    // than overrunning the buffer.
    char head[160];
    std::snprintf(head, sizeof head, "hop=%d ms=%u act=%s fcs=%s start=%s", r.hop, r.ms, r.action.c_str(),
                  r.fcsGood ? "good" : "bad", r.startByte ? "yes" : "no");
    std::string line = head;
    // The four header keys are written only together; the parser sets hasHeader again only when it
    // counts four of them.
    if (r.hasHeader) {
        char fields[96];
        std::snprintf(fields, sizeof fields, " src=%u dst=%u hops=%u type=0x%02X", r.source, r.destination, r.hops,
                      r.type);
        line += fields;
    }
    line += " len=" + std::to_string(r.length) + " payload=";
    // Each byte becomes two uppercase hex digits, high nibble first, so 0x1A gives "1A". An empty
    // payload leaves "payload=" with nothing after it.
    static const char* const kHex = "0123456789ABCDEF";
    for (std::uint8_t b : r.payload) {
        line += kHex[b >> 4];
        line += kHex[b & 15];
    }
    return line;
}

namespace {

// Reads the text two characters at a time. Odd-length text fails, and so does a pair that strtoul
// does not consume fully, such as "1G". Empty text succeeds with an empty output.
bool hexBytes(const std::string& text, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (text.size() % 2) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
        if (!end || *end) return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

}  // namespace

bool parseRelayLogLine(const std::string& line, RelayLogRecord& r)
{
    // The record is reset first, so any key missing from the line keeps its default value.
    r = RelayLogRecord{};
    std::istringstream in(line);
    std::string token;
    bool sawHop = false, sawAction = false;
    int headerFields = 0;
    while (in >> token) {
        const std::size_t eq = token.find('=');
        // A single token without '=' rejects the whole line. Keys the parser does not know are
        // skipped.
        if (eq == std::string::npos) return false;
        const std::string key = token.substr(0, eq);
        const std::string value = token.substr(eq + 1);
        // Base 0 reads "0x00" as hex and the other numbers as decimal. A value that is not a
        // number gives 0.
        const unsigned long n = std::strtoul(value.c_str(), nullptr, 0);
        if (key == "hop") r.hop = static_cast<int>(n), sawHop = true;
        else if (key == "ms") r.ms = static_cast<std::uint32_t>(n);
        else if (key == "act") r.action = value, sawAction = true;
        else if (key == "fcs") r.fcsGood = value == "good";
        else if (key == "start") r.startByte = value == "yes";
        else if (key == "src") r.source = static_cast<std::uint8_t>(n), ++headerFields;
        else if (key == "dst") r.destination = static_cast<std::uint8_t>(n), ++headerFields;
        else if (key == "hops") r.hops = static_cast<std::uint8_t>(n), ++headerFields;
        else if (key == "type") r.type = static_cast<std::uint8_t>(n), ++headerFields;
        else if (key == "len") r.length = n;
        else if (key == "payload") {
            if (!hexBytes(value, r.payload)) return false;
        }
    }
    r.hasHeader = headerFields == 4;
    // The record is filled even when this returns false; a line counts as a record only when it
    // has both hop and act.
    return sawHop && sawAction;
}

std::vector<RelayLogRecord> readRelayLog(const std::string& path)
{
    std::vector<RelayLogRecord> records;
    std::ifstream in(path);
    std::string line;
    // The record is reused across lines; each parse resets it, so the moved-from state left after
    // push_back does no harm.
    RelayLogRecord r;
    while (std::getline(in, line))
        if (parseRelayLogLine(line, r)) records.push_back(std::move(r));
    return records;
}

}  // namespace sim
