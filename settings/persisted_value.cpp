/*
 * Implements the state saver's bindings. Each fromString parses text into its variable and, when
 * changed is 0, also makes the value the last saved copy. Each toString writes the variable's text
 * through writeText and, when commit is set, keeps that value pending. Several kinds also steer
 * related globals while loading, such as the selected course, the missed-approach state or the
 * restored page. The approach kinds take file values only during demo playback and pass them
 * through fromRemote; two of those fromRemote rules end in applyExecutedRule.
 */
#include "settings/persisted_value.h"

#include "base/demo_mode.h"
#include "base/page_id.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/numbers.h"
#include "menus/page_settings.h"
#include "pfd/climb_descent_targets.h"
#include "pfd/lateral_mode.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_state.h"
#include "settings/demo_from_link.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

// Turns a null pointer into an empty view, so the parsers are never handed null.
std::string_view view(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }


// Copies at most size - 1 bytes and always ends with a NUL. It returns the number of bytes copied,
// or 0 when there is no buffer. With size 4 and text "12345", the buffer gets "123" and 3 comes
// back.
int writeText(char* buffer, std::size_t size, const std::string& text)
{
    if (buffer == nullptr || size == 0) return 0;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// The approach-executed flag after a synthetic approach or an approach mode arrived: 1, except
// while "Require EXECUTE for Approach" is on and (not in demo playback, or no target, or the
// demo's marker is set), when it stays as it is.
void applyExecutedRule(int state)
{
    // Example: with Require EXECUTE on, in demo playback, state 2 and marker 0, keep is false, so
    // the flag becomes 1. With Require EXECUTE on outside playback, the flag is always kept.
    const bool keep = gRequireExecuteApproach.load(kRelaxed) != 0 &&
                      (!inDemoPlayback() || state == 0 || gDemoStateMarker.load(kRelaxed) == 1);
    if (!keep) gApproachExecuted.store(1, kRelaxed);
}

}  // namespace

// Each of these returns the parser's value whether or not a number was found; nothing here checks
// found().
int parseStateInt(const char* text) { return host::parseInt32(view(text)).value; }
std::uint32_t parseStateUInt(const char* text) { return host::parseUInt32(view(text)).value; }
double parseStateDouble(const char* text) { return host::parseDouble(view(text)).value; }

// IntValue, ByteValue, UIntValue.

void IntValue::fromString(const char* text, int changed)
{
    // Changed 0 means the text came from the file, so the saved copy is set to match and isChanged
    // is false right after loading.
    const int value = parseStateInt(text);
    variable_->store(value, kRelaxed);
    if (changed == 0) copy_.saved = value;
}

int IntValue::toString(char* buffer, std::size_t size, int commit)
{
    const int value = variable_->load(kRelaxed);
    // Only a committing write touches the pending copy; commitSaved later makes it the saved one.
    if (commit) copy_.keep(value);
    return writeText(buffer, size, host::format("%d", value));
}

void ByteValue::fromString(const char* text, int changed)
{
    // Keeps the low 8 bits, so "300" is stored as 44.
    const auto value = static_cast<std::uint8_t>(parseStateUInt(text) & 0xFF);
    variable_->store(value, kRelaxed);
    if (changed == 0) copy_.saved = value;
}

int ByteValue::toString(char* buffer, std::size_t size, int commit)
{
    const std::uint8_t value = variable_->load(kRelaxed);
    if (commit) copy_.keep(value);
    return writeText(buffer, size, host::format("%u", static_cast<unsigned>(value)));
}

void UIntValue::fromString(const char* text, int changed)
{
    const std::uint32_t value = parseStateUInt(text);
    variable_->store(value, kRelaxed);
    if (changed == 0) copy_.saved = value;
}

int UIntValue::toString(char* buffer, std::size_t size, int commit)
{
    const std::uint32_t value = variable_->load(kRelaxed);
    if (commit) copy_.keep(value);
    return writeText(buffer, size, host::format("%u", value));
}

void SlowUInt64Value::fromString(const char* text, int changed)
{
    const host::Parsed<std::int64_t> parsed = host::parseInt64(view(text));
    // Zero and negative numbers both become 0, so a negative text never wraps to a huge count.
    const std::uint64_t value = parsed.value > 0 ? static_cast<std::uint64_t>(parsed.value) : 0;
    variable_->store(value, kRelaxed);
    if (changed == 0) copy_.saved = value;
}

int SlowUInt64Value::toString(char* buffer, std::size_t size, int commit)
{
    const std::uint64_t value = variable_->load(kRelaxed);
    if (commit) copy_.keep(value);
    return writeText(buffer, size, host::format("%llu", static_cast<unsigned long long>(value)));
}

// Floats.

void FloatValue::fromString(const char* text, int changed)
{
    const auto value = static_cast<float>(parseStateDouble(text));
    variable_->store(value, kRelaxed);
    if (changed == 0) copy_.saved = value;
}

int FloatValue::toString(char* buffer, std::size_t size, int commit)
{
    const float value = variable_->load(kRelaxed);
    if (commit) copy_.keep(value);
    return writeText(buffer, size, host::format("%f", static_cast<double>(value)));
}

float FloatValue::absoluteChange() const
{
    // Subtracts in double before taking the absolute value, which the coarse and course kinds
    // compare with their thresholds.
    const double difference =
        static_cast<double>(variable_->load(kRelaxed)) - static_cast<double>(copy_.saved);
    return static_cast<float>(std::fabs(difference));
}

void CourseValue::fromString(const char* text, int changed)
{
    FloatValue::fromString(text, changed);
    // Runs after the base parse, so variable_ already holds the new course. A course of another
    // source is stored without touching the selected one.
    if (gNavSource.load(kRelaxed) == source_) gSelectedCourse.store(variable_->load(kRelaxed), kRelaxed);
}

void NavSourceValue::fromString(const char* text, int changed)
{
    IntValue::fromString(text, changed);
    // Source 1 and unknown values change nothing else. Sources 0 and 4 also set the position
    // source; 2 and 3 leave it as it is.
    switch (variable_->load(kRelaxed)) {
    case 0:
        gPositionSource.store(0, kRelaxed);
        gSelectedCourse.store(gNavSourceCourses[kCourseSlotGps1].load(kRelaxed), kRelaxed);
        break;
    case 2: gSelectedCourse.store(gNavSourceCourses[kCourseSlotNav1].load(kRelaxed), kRelaxed); break;
    case 3: gSelectedCourse.store(gNavSourceCourses[kCourseSlotNav2].load(kRelaxed), kRelaxed); break;
    case 4:
        gPositionSource.store(4, kRelaxed);
        gSelectedCourse.store(gNavSourceCourses[kCourseSlotGps2].load(kRelaxed), kRelaxed);
        break;
    default: break;
    }
}

// IntPairValue.

void IntPairValue::fromString(const char* text, int changed)
{
    int value = parseStateInt(text);
    // A 0 is replaced by 1, so the text "0" loads as 1.
    if (value == 0) value = 1;
    variable_->store(value, kRelaxed);
    if (changed == 0) copy_.saved = value;
}

int IntPairValue::toString(char* buffer, std::size_t size, int commit)
{
    const int value = variable_->load(kRelaxed);
    if (commit) copy_.keep(value);
    // Writes both numbers, e.g. "5 7". isChanged, inherited from IntValue, compares only the
    // value, so a moved companion alone starts no save.
    return writeText(buffer, size, host::format("%d %d", value, companion_->load(kRelaxed)));
}

void IntPairValue::fromPair(const char* text)
{
    const std::string_view all = view(text);
    const auto first = host::parseInt32(all);
    // The second number is parsed from the text left after the first, and only when the first was
    // found.
    const auto second = first.found() ? host::parseInt32(all.substr(first.used)) : host::Parsed<std::int32_t>{};
    if (first.found() && second.found()) {
        // When both numbers are found they are stored as they are, without the 0-to-1 rule and
        // without touching the saved copy.
        variable_->store(first.value, kRelaxed);
        companion_->store(second.value, kRelaxed);
        return;
    }
    // Otherwise the value is parsed as a lone number with changed 1, and the companion copies it.
    fromString(text, 1);
    companion_->store(variable_->load(kRelaxed), kRelaxed);
}

// SelectedAltitudeValue.

void SelectedAltitudeValue::fromString(const char* text, int changed)
{
    int value = parseStateInt(text);
    // Values above 99999 carry the missed-approach marker: 205500 sets the state and leaves 5500.
    if (value > 99999) {
        // A missed approach is in progress: climbing to the missed-approach altitude when one is
        // set at or above the present altitude.
        const int missed = gAltitudePresets[kMissedApproachAltitude].load(kRelaxed);
        const int altitude = gBaroAltitude.load(kRelaxed);
        // The state is 2 when a preset is set and lies at or above the barometric altitude, and 1
        // otherwise.
        const int state = missed != kAltitudePresetUnset && missed >= altitude ? 2 : 1;
        gMissedApproachState.store(state, kRelaxed);
        value -= 200000;
    } else {
        gMissedApproachState.store(0, kRelaxed);
    }
    // Clamped to -5000..99999 after the marker was removed.
    if (value < -5000) value = -5000;
    if (value > 99999) value = 99999;
    variable_->store(value, kRelaxed);
    if (changed == 0) copy_.saved = value;
}

int SelectedAltitudeValue::toString(char* buffer, std::size_t size, int commit)
{
    const int value = variable_->load(kRelaxed);
    if (commit) copy_.keep(value);
    // Adds 200000 back while the missed-approach state is nonzero, so a reload takes the marker
    // path again. For example, 5500 with state 1 is written as 205500.
    const int text = value + (gMissedApproachState.load(kRelaxed) != 0 ? 200000 : 0);
    return writeText(buffer, size, host::format("%d", text));
}

// AltitudePresetValue: the preset altitude (key 37) shows or blanks USE PRESET when applied.

void AltitudePresetValue::fromString(const char* text, int changed)
{
    IntValue::fromString(text, changed);
    // Only key 37 syncs USE PRESET; other presets are just stored.
    if (key() == 37) syncUsePresetKey();
}

// PageValue.

void PageValue::fromString(const char* text, int changed)
{
    int page = parseStateInt(text);
    // Pages 1..7, 22, 33, 38 and 51 are restored as they are. Page 16 becomes 3, and any other
    // page falls back to gDefaultPage.
    const bool stands = (page >= 1 && page <= 7) || page == 22 || page == 33 || page == 38 || page == 51;
    if (page == 16) {
        page = 3;
    } else if (!stands) {
        page = gDefaultPage.load(kRelaxed);
    }
    // The page is only stored for restoring; the screen is not switched here.
    gRestoredPage.store(page, kRelaxed);
    if (changed == 0) copy_.saved = page;
}

int PageValue::toString(char* buffer, std::size_t size, int commit)
{
    // Writes the page on screen now, not gRestoredPage.
    const int page = static_cast<int>(currentPage());
    if (commit) copy_.keep(page);
    return writeText(buffer, size, host::format("%d", page));
}

bool PageValue::isChanged()
{
    const int page = static_cast<int>(currentPage());
    // Pages 0, 8 and 9 never count as changed, so showing them starts no save.
    return page != copy_.saved && page != 0 && page != 8 && page != 9;
}

// AppliedIntValue (trend span, map range).

void AppliedIntValue::fromString(const char* text, int changed)
{
    const int value = parseStateInt(text);
    // The saved copy is read back through reader_, so it holds what the owner reports after
    // applying, which is also what isChanged compares.
    applier_(value);
    if (changed == 0) copy_.saved = reader_();
}

int AppliedIntValue::toString(char* buffer, std::size_t size, int commit)
{
    const int value = reader_();
    if (commit) copy_.keep(value);
    return writeText(buffer, size, host::format("%d", value));
}

// SapTargetValue.

void SapTargetValue::fromString(const char* text, int changed)
{
    // Outside demo playback the file's target is ignored and the target is cleared.
    if (inDemoPlayback()) {
        fromRemote(text);
    } else {
        std::lock_guard lock(gSapTarget.mutex);
        gSapTarget.state = 0;
        gSapTarget.active = 0;
    }
    if (changed == 0) {
        // The snapshot is taken under the target's mutex, so the four fields come from one state.
        std::lock_guard lock(gSapTarget.mutex);
        Copy copy;
        copy.state = gSapTarget.state;
        copy.first = gSapTarget.first;
        copy.second = gSapTarget.second;
        std::memcpy(copy.name, gSapTarget.name, sizeof copy.name);
        copy_.saved = copy;
    }
}

int SapTargetValue::toString(char* buffer, std::size_t size, int commit)
{
    Copy copy;
    {
        std::lock_guard lock(gSapTarget.mutex);
        copy.state = gSapTarget.state;
        copy.first = gSapTarget.first;
        copy.second = gSapTarget.second;
        std::memcpy(copy.name, gSapTarget.name, sizeof copy.name);
    }
    // Forces a terminator at the last byte, so %s cannot read past the 8-byte name.
    copy.name[7] = '\0';
    if (commit) copy_.keep(copy);
    // The name is left off when empty, giving "2 1.500000 3.000000 RW27" or "2 1.500000 3.000000".
    const std::string text =
        copy.name[0] != '\0'
            ? host::format("%d %f %f %s", copy.state, static_cast<double>(copy.first), static_cast<double>(copy.second),
                           static_cast<const char*>(copy.name))
            : host::format("%d %f %f", copy.state, static_cast<double>(copy.first), static_cast<double>(copy.second));
    return writeText(buffer, size, text);
}

bool SapTargetValue::isChanged()
{
    std::lock_guard lock(gSapTarget.mutex);
    const Copy& saved = copy_.saved;
    return gSapTarget.state != saved.state || gSapTarget.first != saved.first || gSapTarget.second != saved.second ||
           std::strncmp(gSapTarget.name, saved.name, sizeof saved.name) != 0;
}

void SapTargetValue::fromRemote(const char* text)
{
    std::string_view rest = view(text);
    // Each number is parsed only if the one before it was found, and from the text left after it.
    const auto state = host::parseInt32(rest);
    if (state.found()) rest.remove_prefix(state.used);
    const auto first = state.found() ? host::parseDouble(rest) : host::Parsed<double>{};
    if (first.found()) rest.remove_prefix(first.used);
    const auto second = first.found() ? host::parseDouble(rest) : host::Parsed<double>{};
    if (second.found()) rest.remove_prefix(second.used);
    int stored = 0;
    {
        std::lock_guard lock(gSapTarget.mutex);
        // Without both doubles the target is cleared and applyExecutedRule is skipped.
        if (!second.found()) {
            gSapTarget.state = 0;
            gSapTarget.active = 0;
            return;
        }
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        std::size_t n = 0;
        while (n < rest.size() && n < 7 && rest[n] != ' ' && rest[n] != '\r' && rest[n] != '\n' && rest[n] != '\0') ++n;
        // Zeroing first leaves the name NUL-terminated however short it is.
        std::memset(gSapTarget.name, 0, sizeof gSapTarget.name);
        std::memcpy(gSapTarget.name, rest.data(), n);
        gSapTarget.first = static_cast<float>(first.value);
        gSapTarget.second = static_cast<float>(second.value);
        // active is 1 for any nonzero state.
        gSapTarget.active = state.value != 0 ? 1 : 0;
        gSapTarget.state = state.value;
        stored = state.value;
    }
    // Called after the lock is released, with the state just stored.
    applyExecutedRule(stored);
}

// ApproachModeValue, ApproachExecutedValue, GpsSequenceValue.

void ApproachModeValue::fromString(const char* text, int changed)
{
    if (inDemoPlayback()) {
        fromRemote(text);
    } else {
        // Outside playback the mode is reset to 0, whatever the file holds.
        variable_->store(0, kRelaxed);
    }
    if (changed == 0) copy_.saved = variable_->load(kRelaxed);
}

void ApproachModeValue::fromRemote(const char* text)
{
    const int mode = parseStateInt(text);
    // A repeated mode returns here, before the executed rule runs.
    if (mode == variable_->load(kRelaxed)) return;
    // The flight display's own selections switch the mode (they may refuse it, as a key press
    // would); a mode they do not know is stored as it is.
    switch (mode) {
    case 0: selectApproachOff(); break;
    case 1: selectApproachLoc(); break;
    case 2: selectApproachIls(); break;
    case 3: selectApproachLocReverse(); break;
    case 4: selectApproachGpsv(); break;
    default: variable_->store(mode, kRelaxed); break;
    }
    // Runs for every new mode, including unknown ones and ones the selection may have refused.
    applyExecutedRule(mode);
}

void ApproachExecutedValue::fromString(const char* text, int changed)
{
    if (inDemoPlayback()) {
        // The marker is set before fromRemote, so in playback a later applyExecutedRule keeps the
        // flag while Require EXECUTE is on.
        gDemoStateMarker.store(1, kRelaxed);
        fromRemote(text);
    } else {
        // Outside playback the flag is 0 when EXECUTE is required and 1 otherwise, regardless of
        // the text.
        variable_->store(gRequireExecuteApproach.load(kRelaxed) != 0 ? 0 : 1, kRelaxed);
    }
    if (changed == 0) copy_.saved = variable_->load(kRelaxed);
}

void ApproachExecutedValue::fromRemote(const char* text)
{
    // With EXECUTE required, the text is parsed without touching the saved copy; otherwise the
    // flag is always 1.
    if (gRequireExecuteApproach.load(kRelaxed) != 0) {
        IntValue::fromString(text, 1);
    } else {
        variable_->store(1, kRelaxed);
    }
}

void GpsSequenceValue::fromString(const char* text, int changed)
{
    if (inDemoPlayback()) {
        IntValue::fromString(text, changed);
    } else if (changed == 0) {
        copy_.saved = variable_->load(kRelaxed);
    }
}
