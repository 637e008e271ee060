// The host layer's input-script parser (host::InputScript::parse) over arbitrary text.
// Checked: a refused script holds no steps and its message names the script and the line; an
// accepted one is in time order (line order within a millisecond), each step within the time range
// its command allows, turns of a knob by 1 to 1000 detents, and playing it hands out every step
// once, in order.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "host/input_script.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::InputScript script;
    std::string error;
    const bool ok = script.parse(text, "fuzz.txt", error);
    if (!ok) {
        FUZZ_CHECK(script.steps().empty() && script.finished());
        FUZZ_CHECK(error.rfind("fuzz.txt line ", 0) == 0);
        return 0;
    }
    const auto& steps = script.steps();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const host::ScriptStep& s = steps[i];
        // "at MS" up to 1,000,000,000, plus a hold time of as much again.
        FUZZ_CHECK(s.atMs <= 2000000000ull);
        FUZZ_CHECK(s.line >= 1);
        if (s.kind == host::ScriptStep::Kind::Turn) {
            FUZZ_CHECK(s.detents != 0 && s.detents >= -1000 && s.detents <= 1000);
            FUZZ_CHECK(host::isKnob(s.control));
        } else {
            FUZZ_CHECK(s.detents == 0);
        }
        if (i > 0) {
            FUZZ_CHECK(steps[i - 1].atMs <= s.atMs);
            if (steps[i - 1].atMs == s.atMs) FUZZ_CHECK(steps[i - 1].line <= s.line);
        }
    }
    // Playing: every step once, in order.
    std::size_t handed = 0;
    std::uint64_t at = 0;
    // A wait ends as soon as it is due, so nothing moves later.
    while (script.nextDue(at)) {
        const auto due = script.takeDue(at);
        for (const host::ScriptStep& s : due) {
            FUZZ_CHECK(handed < steps.size() && s == steps[handed]);
            ++handed;
        }
        if (const host::ScriptStep* wait = script.waiting()) {
            FUZZ_CHECK(handed < steps.size() && *wait == steps[handed]);
            script.endWait(at);
            ++handed;
        } else {
            FUZZ_CHECK(!due.empty());
        }
    }
    FUZZ_CHECK(handed == steps.size() && script.finished());
    return 0;
}
