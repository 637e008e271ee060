/*
 * Keeps run-time state across power cycles as one "key=value" line per binding, with the bindings
 * built once by the constructor in a fixed table order. load and loadFile read version 3 lines by
 * key or version 2 lines by position, then repair a few values. markDirty raises the saver's own
 * flag and gStateModified. save then drops the request, writes on the caller's thread, or starts a
 * saver thread; each write clears the flags before its lines go out and raises them again if it
 * fails. Demo recording reuses the same "key=text" form.
 */
#include "settings/state_saver.h"

#include "base/clock/takeoff_time.h"
#include "base/demo_mode.h"
#include "dulink/demo_recorder.h"
#include "engine/engine_state_values.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/numbers.h"
#include "map/map_view.h"
#include "menus/page_settings.h"
#include "settings/autopilot_state.h"
#include "settings/backlight_level.h"
#include "settings/engine_state_values.h"
#include "settings/engine_statistics.h"
#include "settings/g_meter_values.h"
#include "settings/map_state_values.h"
#include "settings/pfd_state_values.h"
#include "settings/plan_state_values.h"

#include <cstring>
#include <string_view>

std::atomic<int> gStateModified{0};
std::atomic<int> gRestoredPage{0};
StateSaver* gStateSaver = nullptr;

namespace {

// Every line buffer here, whether for reading or formatting, has the checked store file's line
// size.
constexpr std::size_t kLineSize = CheckedStoreFile::kLineSize;
// The demo recorder channel that recordValue and recordAll write state records to.
constexpr int kStateDemoChannel = 8;
// The keys of a version 2 file's bare lines (8 and 21 have no binding).
constexpr StateKey kVersion2Keys[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 34, 11, 12, 13, 14, 15, 16, 17, 18, 19, 26, 21, 22, 23};

// The store's description of State.dat: its type, its version line "3" (which readLines' version 3
// branch expects), the storage-card pair that load falls back on, and the saver thread's name and
// region bounds.
const CheckedStoreFile::Kind kStateFile = {
    .type = "STATE",
    .versionLine = "3",
    .cardPath = L"\\Storage Card\\State.dat",
    .cardBackupPath = L"\\Storage Card\\State.bak",
    .saverName = "StateSaver",
    .saverRegionFirst = StateSaver::kSaverRegionFirst,
    .saverRegionLast = StateSaver::kSaverRegionLast,
};

// Compares only the prefix's length, so any line that begins with "CHECK" matches; the line must
// be NUL-terminated.
bool startsWith(const char* line, std::string_view prefix) { return std::strncmp(line, prefix.data(), prefix.size()) == 0; }
void clearModified() { gStateModified.store(0, std::memory_order_release); }

// Getter and setter pairs for the AppliedIntValue bindings; applyTrendSpan narrows the span to 16
// bits before setting it.
int mapRangeIndex() { return gMapRangeIndex.load(kRelaxed); }
void applyMapRange(int index) { setMapRangeIndex(index); }
int savedTrendSpan() { return trendSpan(); }
void applyTrendSpan(int span) { setTrendSpan(static_cast<std::int16_t>(span)); }

}  // namespace

// The flags start cleared. The table is added last, and its order is the order of the written
// lines and of the demo records.
StateSaver::StateSaver(const wchar_t* path, const wchar_t* backupPath, SharedFileBuffer* buffer)
    : file_(kStateFile, path, backupPath, buffer)
{
    clearModified();
    addStateTable();
}

StateSaver::~StateSaver()
{
    // Before the bindings go: a running save reads them.
    file_.waitForIdle();
}

// Keys are not in numeric order. Version 3 files are matched by key, so reordering here only
// changes the written order, while version 2 files map by position through kVersion2Keys.
// findValue would only ever reach the first binding of a repeated key.
void StateSaver::addStateTable()
{
    EngineStatistics& e = gEngineStatistics;
    addValue(new PageValue(1));
    addValue(new NavSourceValue(2, &gNavSource));
    addValue(new IntValue(25, &gLateralApMode));
    addValue(new IntValue(49, &gAutopilotModeB));
    addValue(new IntValue(24, &gExternalNavSelection));
    addValue(new FloatValue(3, &gHeadingBug));
    addValue(new SelectedAltitudeValue(4, &gSelectedAltitude));
    addValue(new AltitudePresetValue(35, &gAltitudePresets[0]));
    addValue(new AltitudePresetValue(36, &gAltitudePresets[1]));
    addValue(new AltitudePresetValue(37, &gAltitudePresets[2]));
    addValue(new IntValue(5, &gPfdOptionSwitch));
    addValue(new SapTargetValue(6));
    addValue(new IntPairValue(7, &gVerticalRateSelection, &gVerticalHoldMode));
    addValue(new ApproachModeValue(32, &gApproachMode));
    addValue(new ApproachExecutedValue(93, &gApproachExecuted));
    addValue(new IntValue(9, &gPfdLock));
    addValue(new IntValue(34, &gFuelPreviousTenths));
    addValue(new CoarseFloatValue(11, &gFuelRemaining));
    addValue(new FloatValue(12, &gAltimeterSetting));
    addValue(new IntValue(13, &gVerticalTargets[0]));
    addValue(new IntValue(14, &gVerticalTargets[1]));
    addValue(new IntValue(30, &gVerticalTargets[2]));
    addValue(new IntValue(31, &gVerticalTargets[3]));
    addValue(new AppliedIntValue(15, mapRangeIndex, applyMapRange));
    addValue(new FloatValue(16, &gMapView.headingRotation));
    addValue(new FloatValue(17, &gMapView.trackRotation));
    addValue(new ByteValue(18, &gBacklightLevel));
    addValue(new AppliedIntValue(19, savedTrendSpan, applyTrendSpan));
    addValue(new FloatValue(22, &gMinG));
    addValue(new FloatValue(23, &gMaxG));
    addValue(new CourseValue(26, &gNavSourceCourses[kCourseSlotGps1], 0));
    addValue(new CourseValue(29, &gNavSourceCourses[kCourseSlotGps2], 4));
    addValue(new CourseValue(27, &gNavSourceCourses[kCourseSlotNav1], 2));
    addValue(new CourseValue(28, &gNavSourceCourses[kCourseSlotNav2], 3));
    addValue(new GpsSequenceValue(54, &gGpsSequenceMode));
    addValue(new IntValue(33, &gMapBackground));
    addValue(new UIntValue(38, &gEngineTimeTenths));
    addValue(new SlowUInt64Value(39, &e.groundDistance));
    addValue(new SlowUInt64Value(40, &e.airDistance));
    addValue(new UnwatchedFloatValue(41, &e.fuelFlowAverage));
    addValue(new UnwatchedFloatValue(42, &e.fuelUsed));
    addValue(new UnwatchedFloatValue(43, &e.speedPerFuelAverage));
    addValue(new UnwatchedFloatValue(44, &e.averageGroundSpeed));
    addValue(new UnwatchedFloatValue(45, &e.averageTrueAirspeed));
    addValue(new UIntValue(46, &gTakeoffTime));
    addValue(new IntValue(47, &gEngineDisplayMode));
    addValue(new IntValue(53, &gFixFilter));
    addValue(new IntValue(55, &gWx500DisplayMode));
    addValue(new IntValue(56, &gWx500RangeIndex));
    addValue(new IntValue(57, &gMapOptionWord));
    addValue(new IntValue(102, &gPlanPageState));
    addValue(new IntValue(94, &gTrafficSourceFilter));
}

// There is no check for repeated keys; the unique_ptr takes ownership, so the caller must not
// delete the value.
void StateSaver::addValue(PersistedValue* value)
{
    if (value != nullptr) values_.emplace_back(value);
}

// A linear scan in table order; the first match wins.
PersistedValue* StateSaver::findValue(StateKey key) const
{
    for (const auto& value : values_)
        if (value->key() == key) return value.get();
    return nullptr;
}

// A key with no binding is dropped, so lines for unknown keys load without error; both loaders
// pass changed as 0.
void StateSaver::applyValue(StateKey key, const char* text, int changed)
{
    if (PersistedValue* value = findValue(key)) value->fromString(text, changed);
}

// Returns true for a version 3 or 2 body even when no line was applied; any other version line, or
// no line at all, gives false without touching a binding.
bool StateSaver::readLines(CheckedFileSet& files)
{
    char line[kLineSize];
    if (!files.readLine(line, sizeof line)) return false;
    const int version = host::toInt32(line);
    if (version == 3) {
        // For example, the line "15=3" gives key 15 and the text "3", which goes to the map-range
        // binding. Lines without '=' or whose key reads 0 or less are skipped.
        while (files.readLine(line, sizeof line)) {
            if (startsWith(line, "UPDATE=")) continue;
            if (startsWith(line, "CHECK")) break;
            char* equals = std::strchr(line, '=');
            if (equals == nullptr) continue;
            *equals = '\0';
            const int key = host::toInt32(line);
            if (key <= 0) continue;
            applyValue(static_cast<StateKey>(key), equals + 1, 0);
        }
        return true;
    }
    if (version == 2) {
        // Version 2 lines are bare values assigned by position: the tenth goes to key 34 and the
        // twentieth to key 26. One "UPDATE=" line is accepted only right after the version line.
        bool more = files.readLine(line, sizeof line);
        if (more && startsWith(line, "UPDATE=")) more = files.readLine(line, sizeof line);
        for (StateKey key : kVersion2Keys) {
            // Stops at a "CHECK" line, at the end of the file, or after the 23 listed keys,
            // whichever comes first.
            if (!more || startsWith(line, "CHECK")) break;
            applyValue(key, line, 0);
            more = files.readLine(line, sizeof line);
        }
        return true;
    }
    return false;
}

// Runs after a load as the store's loaded step. When the nav source read 1, it also overwrites the
// lateral mode and position source, whatever the file held for them.
void StateSaver::repairLoaded()
{
    // Source 1 exists no more; the external navigator selection is never 0.
    if (gNavSource.load(kRelaxed) == 1) {
        gNavSource.store(0, kRelaxed);
        gLateralApMode.store(1, kRelaxed);
        gPositionSource.store(0, kRelaxed);
    }
    if (gExternalNavSelection.load(kRelaxed) == 0) gExternalNavSelection.store(1, kRelaxed);
}

// Both flags are cleared first so that values just applied are not marked for saving; the store is
// handed readLines as the body reader and repairLoaded as the loaded step.
bool StateSaver::load()
{
    dirty_.store(false, std::memory_order_release);
    clearModified();
    return file_.load({
        .readBody = [this](CheckedFileSet& files) { return readLines(files); },
        .loaded = [this] { repairLoaded(); },
    });
}

// The backup path writes one line per binding with toString's third argument 0, where writeLines
// uses 1. It leaves the flags and the bindings' saved copies alone.
bool StateSaver::writeFile(CheckedFileSet& files)
{
    return file_.writeOther(files, [this](CheckedFileSet& f) {
        char text[kLineSize];
        for (const auto& value : values_) {
            text[0] = '\0';
            // A failed or empty text still writes "key=", so every binding keeps its line; loading
            // that line applies an empty text.
            if (value->toString(text, sizeof text, 0) <= 0) text[0] = '\0';
            if (!f.printf("%u=%s\n", value->key(), static_cast<const char*>(text))) return false;
        }
        return true;
    });
}

bool StateSaver::loadFile(CheckedFileSet& files, std::uint32_t* counters)
{
    return file_.loadOther(files, counters, {
        .readBody = [this](CheckedFileSet& f) { return readLines(f); },
        .loaded = [this] { repairLoaded(); },
    });
}

void StateSaver::markDirty()
{
    dirty_.store(true, std::memory_order_release);
    gStateModified.store(1, std::memory_order_release);
}

// There are four outcomes. When not dirty, only gStateModified is cleared. Demo playback drops the
// request. Background 0 writes now and honours onlyIfChanged. Background 1 starts a thread that
// always calls writeFile(true), so onlyIfChanged is not used there.
void StateSaver::save(int background, int onlyIfChanged)
{
    if (!dirty_.load(std::memory_order_acquire)) {
        clearModified();
        return;
    }
    if (inDemoPlayback()) {
        dirty_.store(false, std::memory_order_release);
        clearModified();
        return;
    }
    if (!background) {
        writeFile(onlyIfChanged != 0);
        return;
    }
    // If no thread starts, gStateModified stays set and the frame still sees a save as due.
    if (!file_.startSaver([this] { writeFile(true); })) return;
    clearModified();
}

// The gate the store asks before writing. In demo playback it also drops pending full-write and
// save-now requests. A full-write request skips the change check; otherwise at least one binding
// must report a change.
bool StateSaver::readyToWrite(bool onlyIfChanged)
{
    if (inDemoPlayback()) {
        dirty_.store(false, std::memory_order_release);
        clearModified();
        fullWrite_.store(false, std::memory_order_release);
        saveNow_.store(false, std::memory_order_release);
        return false;
    }
    if (onlyIfChanged && !fullWrite_.load(std::memory_order_acquire)) {
        bool changed = false;
        for (const auto& value : values_) changed = value->isChanged() || changed;  // every binding is asked
        if (!changed) return false;  // still dirty: the next periodic mark asks again
    }
    return true;
}

// toString's third argument is 1 here; the first failed printf stops the body and returns false.
bool StateSaver::writeLines(CheckedFileSet& files)
{
    char text[kLineSize];
    for (const auto& value : values_) {
        text[0] = '\0';
        if (value->toString(text, sizeof text, 1) <= 0) text[0] = '\0';
        if (!files.printf("%u=%s\n", value->key(), static_cast<const char*>(text))) return false;
    }
    return true;
}

// The store is given ready, begun, lines and ended steps. The requests taken in begun are kept in
// locals so that a failed write can raise them again.
void StateSaver::writeFile(bool onlyIfChanged)
{
    bool hadSaveNow = false;
    bool hadFullWrite = false;
    file_.save({
        .ready = [this, onlyIfChanged] { return readyToWrite(onlyIfChanged); },
        // Cleared before the lines go out, so a change made meanwhile marks the state again.
        .begun =
            [&] {
                // exchange reads and clears in one step, so a request raised after this point is
                // kept for the next save.
                hadSaveNow = saveNow_.exchange(false, std::memory_order_acq_rel);
                hadFullWrite = fullWrite_.exchange(false, std::memory_order_acq_rel);
                dirty_.store(false, std::memory_order_release);
                clearModified();
            },
        .lines = [this](CheckedFileSet& files) { return writeLines(files); },
        .ended =
            [&](bool ok) {
                // On success every binding commits its copy; on failure each drops it, so those
                // values keep counting as changed.
                for (const auto& value : values_) {
                    if (ok) {
                        value->commitSaved();
                    } else {
                        value->dropPending();
                    }
                }
                if (ok) return;
                // The other file keeps the previous state; the values still count as changed, and
                // the next periodic mark (which raises gStateModified) writes them.
                dirty_.store(true, std::memory_order_release);
                // Only the requests this write took are restored; any raised in the meantime are
                // still set.
                if (hadSaveNow) saveNow_.store(true, std::memory_order_release);
                if (hadFullWrite) fullWrite_.store(true, std::memory_order_release);
            },
    });
}

// Records every binding with the key, not just the first one findValue returns, each as "key=text"
// without a newline. With no recorder, nothing is recorded.
void StateSaver::recordValue(StateKey key)
{
    DemoRecorder* recorder = gDemoRecorder;
    if (recorder == nullptr) return;
    char text[kLineSize];
    for (const auto& value : values_) {
        if (value->key() != key) continue;
        text[0] = '\0';
        if (value->toString(text, sizeof text, 0) <= 0) text[0] = '\0';
        const std::string record = host::format("%u=%s", key, static_cast<const char*>(text));
        recorder->record(kStateDemoChannel, reinterpret_cast<const std::uint8_t*>(record.data()),
                         static_cast<std::uint32_t>(record.size()));
    }
}

void StateSaver::recordAll()
{
    DemoRecorder* recorder = gDemoRecorder;
    if (recorder == nullptr) return;
    char text[kLineSize];
    for (const auto& value : values_) {
        text[0] = '\0';
        if (value->toString(text, sizeof text, 0) <= 0) text[0] = '\0';
        const std::string record = host::format("%u=%s", value->key(), static_cast<const char*>(text));
        recorder->append(kStateDemoChannel, record.data(), record.size());
    }
}

// A second call keeps the existing saver and loads again; when nothing loads, the restored page
// falls back to gDefaultPage.
void initStateSaver()
{
    if (gStateSaver == nullptr) gStateSaver = new StateSaver(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
    if (!gStateSaver->load()) gRestoredPage.store(gDefaultPage.load(kRelaxed), kRelaxed);
}

// The destructor waits for a running save; resetting the pointer makes recordStateChange do
// nothing afterwards.
void shutdownStateSaver()
{
    delete gStateSaver;
    gStateSaver = nullptr;
}

void recordStateChange(StateKey key)
{
    if (StateSaver* saver = gStateSaver) saver->recordValue(key);
}
