#include "settings/settings_store.h"

#include "app/watchdog/fault_capture.h"
#include "app/program_entry.h"
#include "app/persist/shared_file_buffer.h"
#include "app/watchdog/watchdog.h"
#include "dulink/demo_mode.h"
#include "dulink/demo_recorder.h"
#include "host/format.h"
#include "host/numbers.h"
#include "settings/item_list.h"
#include "settings/setup_menu_state.h"

#include <cstring>
#include <mutex>
#include <string_view>

SettingsStore* gSettingsStore = nullptr;

namespace {

constexpr std::size_t kLineSize = 128;
// The recording channel of settings records.
constexpr int kSettingsDemoChannel = 7;

bool startsWith(const char* line, std::string_view prefix)
{
    return std::strncmp(line, prefix.data(), prefix.size()) == 0;
}

// The number after "NAME=": an unsigned decimal ending at the first character that is no digit.
std::uint32_t trailerNumber(const char* line, std::size_t prefixLength)
{
    return host::parseUInt32(std::string_view(line + prefixLength)).value;
}

void clearModified() { gSettingsModified.store(0, std::memory_order_relaxed); }

bool inDemoPlayback() { return gDemoMode.load(std::memory_order_relaxed) != 0; }

}  // namespace

SettingsStore::SettingsStore(const wchar_t* path, const wchar_t* backupPath)
    : SettingsStore(path, backupPath, &gSharedFileBuffer)
{
}

SettingsStore::SettingsStore(const wchar_t* path, const wchar_t* backupPath, SharedFileBuffer* buffer)
    : names_{path, backupPath}
{
    files_ = std::make_unique<CheckedFileSet>(buffer, 2, names_.data(), counters_.data());
    readCounters(*files_, counters_.data());
    clearModified();
}

SettingsStore::~SettingsStore()
{
    waitForSaves();
    // A save started from elsewhere on the caller's thread has ended once the mutex is free.
    mutex_.wait();
    mutex_.release();
}

void SettingsStore::waitForSaves()
{
    std::vector<host::Thread> threads;
    {
        std::lock_guard<host::Mutex> lock(threadsMutex_);
        threads.swap(threads_);
    }
    for (host::Thread& t : threads)
        t.wait();
}

void SettingsStore::readCounters(CheckedFileSet& files, std::uint32_t* counters)
{
    files.sortByUpdate();
    for (int rank = 0; rank < 2; ++rank) {
        if (files.openRead(rank)) {
            verifyFile(files, &counters[files.fileAtRank(rank)]);
            files.close();
        }
    }
    files.sortByUpdate();
}

void SettingsStore::addItemList(ItemList* list)
{
    if (list != nullptr)
        lists_.push_back(list);
}

bool SettingsStore::verifyFile(CheckedFileSet& files, std::uint32_t* counter)
{
    char line[kLineSize];
    bool goodSize = false;
    for (;;) {
        const std::uint32_t count = files.byteCount();
        const std::uint32_t sum = files.byteSum();
        if (!files.readLine(line, sizeof line))
            return false;  // ended without a CHECKSUM line
        if (startsWith(line, "CHECKTYPE=")) {
            const char* word = line + 10;
            const std::size_t n = std::strcspn(word, " \r\n");
            if (std::string_view(word, n) != "SETTINGS")
                return false;
        } else if (startsWith(line, "UPDATE=")) {
            if (counter != nullptr)
                *counter = trailerNumber(line, 7);
        } else if (startsWith(line, "CHECKSIZE=")) {
            if (trailerNumber(line, 10) != count)
                return false;
            goodSize = true;
        } else if (startsWith(line, "CHECKSUM=")) {
            return goodSize && trailerNumber(line, 9) == sum;
        }
        if (!files.ok())
            return false;  // the file ended in this line
    }
}

bool SettingsStore::loadFile(CheckedFileSet& files, int rank)
{
    std::lock_guard<host::Mutex> lock(mutex_);
    if (!files.openRead(rank))
        return false;
    if (!verifyFile(files, nullptr)) {
        files.close();
        return false;
    }
    files.rewind();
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
        value[std::strcspn(value, "\r\n")] = '\0';
        applyValue(key, value);
    }
    files.close();
    migrateOldSettings();
    return true;
}

bool SettingsStore::load()
{
    dirty_.store(false, std::memory_order_release);
    clearModified();
    if (loadFile(*files_, 0) || loadFile(*files_, 1))
        return true;
    if (gStorageCardPresent.load(std::memory_order_relaxed) == 0)
        return false;

    static const wchar_t* const kCardNames[2] = {L"\\Storage Card\\Settings.dat", L"\\Storage Card\\Settings.bak"};
    std::uint32_t cardCounters[2] = {0, 0};
    SharedFileBuffer cardBuffer;
    CheckedFileSet card(&cardBuffer, 2, kCardNames, cardCounters);
    readCounters(card, cardCounters);
    return loadFile(card, 0) || loadFile(card, 1);
}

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

void SettingsStore::markDirty()
{
    dirty_.store(true, std::memory_order_release);
    gSettingsModified.store(1, std::memory_order_relaxed);
}

void SettingsStore::migrateOldSettings() { ::migrateOldSettings(migration_); }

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
    host::Thread saver;
    const bool started = saver.start("SettingsSaver", [this] {
        runGuardedRegion(kSaverRegionFirst, kSaverRegionLast, [this] { writeFile(); });
    });
    if (!started)
        return;  // nothing changed: the next call tries again
    clearModified();
    std::lock_guard<host::Mutex> lock(threadsMutex_);
    // Forget the savers that have ended; keep the rest so that the destructor can wait for them.
    std::erase_if(threads_, [](const host::Thread& t) { return t.finished(); });
    threads_.push_back(std::move(saver));
}

void SettingsStore::writeFile()
{
    WatchdogClient client("SettingsSaver", host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    client.kick(15000, 0);
    std::lock_guard<host::Mutex> lock(mutex_);

    if (inDemoPlayback()) {
        dirty_.store(false, std::memory_order_release);
        clearModified();
        return;
    }
    CheckedFileSet& files = *files_;
    if (!files.beginWrite()) {
        lastSaveFailed_.store(1, std::memory_order_release);
        return;  // still dirty: the next save tries again
    }
    bool ok = files.printf("UPDATE=%u\n", files.newUpdate());
    // Cleared before the lines go out: a change made while they are written marks the store
    // dirty again.
    dirty_.store(false, std::memory_order_release);
    clearModified();
    char value[kValueTextSize];
    for (ItemList* list : lists_) {
        for (SetupItem* item : list->items()) {
            if (!ok)
                break;
            if (item->key() == 0)
                continue;
            value[0] = '\0';
            const int n = item->formatValue(value, sizeof value);
            if (n <= 0)
                value[0] = '\0';
            ok = files.printf("%u=%s\n", item->key(), value);
        }
    }
    ok = ok && files.printf("CHECKTYPE=SETTINGS\n");
    ok = ok && files.printf("CHECKSIZE=%u\n", files.byteCount());
    ok = ok && files.printf("CHECKSUM=%u\n", files.byteSum());
    ok = files.close() && ok;
    if (!ok)
        dirty_.store(true, std::memory_order_release);  // the older file still holds the last good save
    lastSaveFailed_.store(ok ? 0 : 1, std::memory_order_release);
}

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
