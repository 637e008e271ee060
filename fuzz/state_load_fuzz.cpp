// State.dat loading: the input is written as the pair State.dat / State.bak of a temporary unit
// root and loaded by a state saver with its real bindings, as at start-up. The input is
// State.dat, or State.dat, the marker "\0BAK\0" and State.bak.
// Checked: when nothing loads (no file with a good trailer and a known version) every bound
// state value keeps its value; each value's text fits its buffer.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "base/storage_volumes.h"
#include "settings/state_saver.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> texts(StateSaver& saver)
{
    std::vector<std::string> values;
    for (const auto& binding : saver.bindings()) {
        char text[128];
        std::memset(text, 0x55, sizeof text);
        const int n = binding->toString(text, sizeof text, 0);
        FUZZ_CHECK(n >= 0 && n < static_cast<int>(sizeof text));
        FUZZ_CHECK(text[n] == '\0');
        values.emplace_back(text, static_cast<std::size_t>(n));
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::vector<std::string> defaults;
    static bool started = false;
    if (!started) {
        fuzz::unitRoot();
        gStorageCardPresent = 0;
        fuzz::forgetDamagedFiles({"State.dat", "State.bak"});
        started = true;
    }

    static const std::uint8_t kMarker[] = {0, 'B', 'A', 'K', 0};
    const std::uint8_t* end = data + size;
    const std::uint8_t* split = std::search(data, end, kMarker, kMarker + sizeof kMarker);
    fuzz::putFlashFile("State.dat", {data, static_cast<std::size_t>(split - data)});
    if (split != end) {
        fuzz::putFlashFile("State.bak", {split + sizeof kMarker, static_cast<std::size_t>(end - split - sizeof kMarker)});
    } else {
        fuzz::removeFlashFile("State.bak");
    }

    StateSaver saver(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
    if (defaults.empty()) defaults = texts(saver);
    const std::vector<std::string> before = texts(saver);
    const bool loaded = saver.load();
    const std::vector<std::string> after = texts(saver);
    if (!loaded) FUZZ_CHECK(after == before);
    // Back to the first values for the next input.
    for (std::size_t i = 0; i < defaults.size(); ++i) saver.bindings()[i]->fromString(defaults[i].c_str(), 0);
    // No damaged-file notice or kept copy is left for the next input (nor to look like a leak).
    fuzz::forgetDamagedFiles({"State.dat", "State.bak"});
    return 0;
}
