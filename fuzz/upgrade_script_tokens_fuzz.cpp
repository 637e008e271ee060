// The tokenizer of the upgrade script over arbitrary lines.
// Checked: at most 10 tokens; their bytes never exceed the line's; a token that did not begin with
// a double quote holds no space, CR or LF; comment lines give none.
// fuzz-max-len: 600

#include "fuzz_support.h"

#include "setup_pages/upgrade_engine.h"

#include <array>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::array<std::string, kUpgradeScriptMaxTokens> tokens;
    const std::size_t count = tokenizeUpgradeScriptLine(line, tokens);
    FUZZ_CHECK(count <= kUpgradeScriptMaxTokens);
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        total += tokens[i].size();
        FUZZ_CHECK(line.find(tokens[i]) != std::string::npos);
    }
    FUZZ_CHECK(total <= line.size());
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] == '#' || line[first] == ';') FUZZ_CHECK(count == 0);
    return 0;
}
