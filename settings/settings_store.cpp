/*
 * Keeps the set-up items' values in a checked store file. load() and loadFile() have the file call
 * readLines, which splits each "key=value" line up to the CHECK line and passes it to applyValue;
 * applyValue notes the value in the migration record and parses it into every item with that key,
 * and the loaded callback then converts old values. A change calls markDirty. save() writes
 * through writeFile, on the caller's thread or on a saver thread, and the callbacks of writeFile
 * clear the dirty flag before the lines go out and set it again on failure. During demo playback,
 * changes are dropped and never written.
 */
#include "settings/settings_store.h"

#include "base/demo_mode.h"
#include "base/persist/shared_file_buffer.h"
#include "dulink/demo_recorder.h"
#include "host/format.h"
#include "host/numbers.h"
#include "settings/item_list.h"
#include "settings/setup_menu_state.h"

#include <cstring>
#include <string_view>

SettingsStore* gSettingsStore = nullptr;

namespace {

// readLines and writeLines use buffers of the checked file's own line size, so any line the file
// hands over fits.
constexpr std::size_t kLineSize = CheckedStoreFile::kLineSize;
// The recording channel of settings records.
constexpr int kSettingsDemoChannel = 7;

// No version line is written or expected, the storage card pair is the fallback, and the saver
// thread's name and guarded region numbers come from the store's constants.
const CheckedStoreFile::Kind kSettingsFile = {
    .type = "SETTINGS",
    .versionLine = nullptr,
    .cardPath = L"\\Storage Card\\Settings.dat",
    .cardBackupPath = L"\\Storage Card\\Settings.bak",
    .saverName = "SettingsSaver",
    .saverRegionFirst = SettingsStore::kSaverRegionFirst,
    .saverRegionLast = SettingsStore::kSaverRegionLast,
};

// strncmp stops at the line's NUL, so a line shorter than the prefix never matches; "CHECK=42"
// matches "CHECK".
bool startsWith(const char* line, std::string_view prefix)
{
    return std::strncmp(line, prefix.data(), prefix.size()) == 0;
}

// Lowers the shared flag behind the settings menu's banner; relaxed order, as it is only a display
// hint.
void clearModified() { gSettingsModified.store(0, std::memory_order_relaxed); }


}  // namespace

SettingsStore::SettingsStore(const wchar_t* path, const wchar_t* backupPath)
    : SettingsStore(path, backupPath, &gSharedFileBuffer)
{
}

// A new store starts with no banner, whatever an earlier store left in the flag.
SettingsStore::SettingsStore(const wchar_t* path, const wchar_t* backupPath, SharedFileBuffer* buffer)
    : file_(kSettingsFile, path, backupPath, buffer)
{
    clearModified();
}

SettingsStore::~SettingsStore()
{
    // Before the lists go: a running save reads them.
    file_.waitForIdle();
}

void SettingsStore::addItemList(ItemList* list)
{
    if (list != nullptr)
        lists_.push_back(list);
}

// The migration record is reset first, so only this file's old keys are noted. A line "57=80\r\n"
// becomes key 57 with value "80". UPDATE lines are skipped, and the first CHECK line ends the
// body. Lines without '=' are dropped, as are lines whose key converts to 0. There is no other
// return, so the result is true whatever lines were met.
bool SettingsStore::readLines(CheckedFileSet& files)
{
    migration_ = SettingsMigrationRecord{};
    char line[kLineSize];
    while (files.readLine(line, sizeof line)) {
        if (startsWith(line, "UPDATE="))
            continue;
        if (startsWith(line, "CHECK"))
            break;
        char* equals = std::strchr(line, '=');
        if (equals == nullptr)
            continue;
        *equals = '\0';
        const SettingKey key = static_cast<SettingKey>(host::toInt32(line));
        if (key == 0)
            continue;
        char* value = equals + 1;
        // Cuts the value at the first CR or LF, so parseValue never sees the line ending.
        value[std::strcspn(value, "\r\n")] = '\0';
        applyValue(key, value);
    }
    return true;
}

// Values applied by a load are not changes, so dirty and the banner are cleared before it. On
// success, the loaded callback converts old values from the record that readLines filled.
bool SettingsStore::load()
{
    dirty_.store(false, std::memory_order_release);
    clearModified();
    const bool loaded = file_.load({
        .readBody = [this](CheckedFileSet& files) { return readLines(files); },
        .loaded = [this] { migrateOldSettings(); },
    });
    // Set only when nothing loaded and the file reported damage; a good load, or a unit without
    // files, leaves it false.
    factoryAfterDamage_.store(!loaded && file_.damagedAtLoad(), std::memory_order_relaxed);
    return loaded;
}

const wchar_t* SettingsStore::damagedFileName() const
{
    if (!factoryAfterDamage_.load(std::memory_order_relaxed)) return nullptr;
    return file_.fileName(file_.firstDamagedFile());
}

// Every item with the key gets the value, unlike findItem, which stops at the first; the record
// notes the key even when no item has it.
void SettingsStore::applyValue(SettingKey key, const char* text)
{
    if (text == nullptr)
        text = "";
    migration_.note(key, text);
    for (ItemList* list : lists_)
        for (SetupItem* item : list->items())
            if (item->key() == key)
                item->parseValue(text);
}

SetupItem* SettingsStore::findItem(SettingKey key) const
{
    if (key == 0)
        return nullptr;  // key 0 marks lines that are no setting
    for (ItemList* list : lists_)
        for (SetupItem* item : list->items())
            if (item->key() == key)
                return item;
    return nullptr;
}

// The release store pairs with the acquire load in isDirty, so a saver thread sees the change.
void SettingsStore::markDirty()
{
    dirty_.store(true, std::memory_order_release);
    gSettingsModified.store(1, std::memory_order_relaxed);
}

void SettingsStore::migrateOldSettings() { ::migrateOldSettings(migration_); }

// Checked in order. A clean store only lowers the banner. In demo playback the played values are
// discarded rather than saved. Otherwise the file is written now, or a saver is started. When the
// saver cannot start, the banner stays up and the store stays dirty.
void SettingsStore::save(bool inThread)
{
    if (!isDirty()) {
        clearModified();
        return;
    }
    if (inDemoPlayback()) {
        dirty_.store(false, std::memory_order_release);
        clearModified();
        return;
    }
    if (!inThread) {
        writeFile();
        return;
    }
    if (!file_.startSaver([this] { writeFile(); }))
        return;  // nothing changed: the next call tries again
    clearModified();
}

// Lines go out in list registration order. Items with key 0 are skipped. A value that formats to
// nothing is written empty, as in "57=". The first failed write stops the walk and returns false.
bool SettingsStore::writeLines(CheckedFileSet& files)
{
    char value[kValueTextSize];
    for (ItemList* list : lists_) {
        for (SetupItem* item : list->items()) {
            if (item->key() == 0)
                continue;
            value[0] = '\0';
            const int n = item->formatValue(value, sizeof value);
            if (n <= 0)
                value[0] = '\0';
            if (!files.printf("%u=%s\n", item->key(), value))
                return false;
        }
    }
    return true;
}

// ready refuses to write during demo playback and drops the dirty state, so the same refusal is
// not retried. ended restores dirty only after a failure, so the next save writes everything
// again.
void SettingsStore::writeFile()
{
    file_.save({
        .ready =
            [this] {
                if (!inDemoPlayback())
                    return true;
                dirty_.store(false, std::memory_order_release);
                clearModified();
                return false;
            },
        // Cleared before the lines go out: a change made while they are written marks the store
        // dirty again.
        .begun =
            [this] {
                dirty_.store(false, std::memory_order_release);
                clearModified();
            },
        .lines = [this](CheckedFileSet& files) { return writeLines(files); },
        .ended =
            [this](bool ok) {
                if (!ok)
                    dirty_.store(true, std::memory_order_release);  // the older file still holds the last good save
            },
    });
}

// Writes into a caller's file set for backup; the store's dirty flag and banner are left as they
// are.
bool SettingsStore::writeFile(CheckedFileSet& files)
{
    return file_.writeOther(files, [this](CheckedFileSet& f) { return writeLines(f); });
}

// Reads another file set like load(), including the conversion of old values, but leaves dirty,
// the banner and factoryAfterDamage_ untouched.
bool SettingsStore::loadFile(CheckedFileSet& files, std::uint32_t* counters)
{
    return file_.loadOther(files, counters, {
        .readBody = [this](CheckedFileSet& f) { return readLines(f); },
        .loaded = [this] { migrateOldSettings(); },
    });
}

// Nothing is recorded without a recorder. Each setting is one record "key=value" on channel 7,
// with no newline and its length given explicitly; key-0 items are skipped as in the file.
void SettingsStore::recordAll()
{
    DemoRecorder* recorder = gDemoRecorder;
    if (recorder == nullptr)
        return;
    char value[kValueTextSize];
    for (ItemList* list : lists_) {
        for (SetupItem* item : list->items()) {
            if (item->key() == 0)
                continue;
            value[0] = '\0';
            if (item->formatValue(value, sizeof value) <= 0)
                value[0] = '\0';
            const std::string record = host::format("%u=%s", item->key(), static_cast<const char*>(value));
            recorder->append(kSettingsDemoChannel, record.data(), record.size());
        }
    }
}
