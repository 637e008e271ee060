// The logbook object and its file pair: loading (with the storage card's pair as the fallback),
// reading, the trailer check, writing with its read-back, saves, amendments and fuel additions.
#include "dulink/logbook.h"

#include "base/clock/utc_clock.h"
#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "base/persist/damaged_files.h"
#include "base/persist/shared_file_buffer.h"
#include "base/storage_volumes.h"
#include "base/watchdog/fault_capture.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/numbers.h"
#include "navdb/airport_record.h"

#include <cstring>
#include <string>
#include <string_view>

Logbook* gLogbook = nullptr;

namespace {

constexpr std::size_t kLogbookLineSize = 128;
constexpr int kLogbookSaveRegionFirst = 3840;
constexpr int kLogbookSaveRegionLast = 3842;

bool logbookLineStarts(const char* line, const char* prefix)
{
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The value of a "NAME=value" line cut at the first blank, CR or LF.
std::string_view logbookLineValue(const char* line, std::size_t prefixLength)
{
    const char* value = line + prefixLength;
    return {value, std::strcspn(value, " \r\n")};
}

void copyLogbookIdent(char (&to)[8], std::string_view text)
{
    const std::size_t n = text.size() < 5 ? text.size() : 5;
    std::memcpy(to, text.data(), n);
    std::memset(to + n, 0, sizeof to - n);
}

// An identifier as a field of an entry line: at most 5 characters, and none that would split the
// line (a comma, CR or LF; an identifier of the user airport database can hold one) - those are
// written as blanks, so that the line reads back with its fields in place.
struct LogbookFileIdent {
    char text[6] = {};
    explicit LogbookFileIdent(const char (&ident)[8])
    {
        for (std::size_t i = 0; i < 5 && ident[i]; ++i) {
            const char c = ident[i];
            text[i] = (c == ',' || c == '\r' || c == '\n') ? ' ' : c;
        }
    }
};

// Reads the UPDATE values of both files of a set between two orderings, noting each file's check.
void readLogbookCounters(Logbook& book, CheckedFileSet& files, std::uint32_t* counters)
{
    files.sortByUpdate();
    for (int rank = 0; rank < 2; ++rank) {
        if (!files.openRead(rank)) continue;
        const int file = files.fileAtRank(rank);
        const bool good = book.checkTrailer(files, &counters[file]);
        files.close();
        files.noteCheck(file, good);
    }
    files.sortByUpdate();
}

}  // namespace

Logbook::Logbook() : names_{L"\\FlashFX Disk\\Logbook.dat", L"\\FlashFX Disk\\Logbook.bak"}
{
    files_ = std::make_unique<CheckedFileSet>(&gSharedFileBuffer, 2, names_, counters_);
    readLogbookCounters(*this, *files_, counters_);
    load();
    run_.store(1, kRelaxed);
    thread_.start("Logbook", [this] { threadMain(); });
}

Logbook::~Logbook()
{
    run_.store(0, kRelaxed);
    wake_.set();
    thread_.wait();
    thread_.close();
    waitForWorkers();
    files_.reset();
}

void Logbook::waitForWorkers()
{
    std::lock_guard lock(workersMutex_);
    if (saveThread_.started()) {
        saveThread_.wait();
        saveThread_.close();
    }
    if (exportThread_.started()) {
        exportThread_.wait();
        exportThread_.close();
    }
}

bool Logbook::readFlashOrCard()
{
    if (files_) {
        int loadedRank = -1;
        for (int rank = 0; rank < 2 && loadedRank < 0; ++rank) {
            if (!files_->openRead(rank)) continue;
            if (read(*files_)) loadedRank = rank;
            files_->close();
        }
        // Damaged files (whatever their counters say: one may hold the last flight) are kept aside
        // for the pilot, who is told; with none read the pair starts afresh (no file at all is a
        // new unit's logbook: nothing to say).
        keepDamagedFiles(*files_, loadedRank);
        if (loadedRank >= 0) return true;
    }
    if (!gStorageCardPresent.load(kRelaxed)) return false;
    const std::wstring first = host::format(L"%s\\%s", L"\\Storage Card", L"Logbook.dat");
    const std::wstring second = host::format(L"%s\\%s", L"\\Storage Card", L"Logbook.bak");
    const wchar_t* const names[2] = {first.c_str(), second.c_str()};
    std::uint32_t counters[2] = {0, 0};
    SharedFileBuffer buffer;
    CheckedFileSet card(&buffer, 2, names, counters);
    readLogbookCounters(*this, card, counters);
    for (int rank = 0; rank < 2; ++rank) {
        if (!card.openRead(rank)) continue;
        const bool ok = read(card);
        card.close();
        if (ok) return true;
    }
    return false;
}

bool Logbook::load()
{
    std::lock_guard lock(mutex_);
    return readFlashOrCard();
}

bool Logbook::checkTrailer(CheckedFileSet& files, std::uint32_t* update)
{
    char line[kLogbookLineSize];
    bool atLineStart = true;
    std::uint32_t counter = 0;
    for (;;) {
        const std::uint32_t crcBefore = files.crc();
        if (!files.readLine(line, sizeof line)) return false;
        const std::size_t n = std::strlen(line);
        if (n == 0) return false;  // the end of the file without a CRC32 line
        if (atLineStart) {
            if (logbookLineStarts(line, "CHECKTYPE=")) {
                if (logbookLineValue(line, 10) != "LOGBOOK") return false;
            } else if (logbookLineStarts(line, "UPDATE=")) {
                counter = host::parseUInt32(line + 7).value;
            } else if (logbookLineStarts(line, "CRC32=")) {
                if (host::parseUInt32(line + 6, 16).value != crcBefore) return false;
                // The counter is covered by the CRC: a damaged file's is never used.
                if (update) *update = counter;
                return true;
            }
        }
        atLineStart = line[n - 1] == '\n';
    }
}

bool Logbook::read(CheckedFileSet& files)
{
    if (!checkTrailer(files, nullptr)) return false;
    files.rewind();
    char line[kLogbookLineSize];
    if (!files.readLine(line, sizeof line) || host::parseInt32(line).value != 1) return false;
    count_ = 0;
    if (files.readLine(line, sizeof line)) exportedCount_ = static_cast<std::uint32_t>(host::parseInt32(line).value);
    else exportedCount_ = 0;
    while (count_ < kMaxEntries && files.readLine(line, sizeof line)) {
        // Up to 13 fields; the 13th takes the rest of the line.
        std::string_view f[13];
        int fields = 0;
        std::string_view rest(line);
        while (fields < 12) {
            const std::size_t comma = rest.find(',');
            if (comma == std::string_view::npos) break;
            f[fields++] = rest.substr(0, comma);
            rest.remove_prefix(comma + 1);
        }
        f[fields++] = rest;
        if (fields < 12) continue;
        LogbookEntry& e = entries_[count_];
        e.departureTime = host::parseUInt32(f[0]).value;
        copyLogbookIdent(e.origin, f[1]);
        e.departureFuel = static_cast<std::uint32_t>(host::parseInt32(f[2]).value);
        e.departureHours = host::parseInt32(f[3]).value;
        e.arrivalTime = host::parseUInt32(f[4]).value;
        copyLogbookIdent(e.destination, f[5]);
        e.arrivalFuel = static_cast<std::uint32_t>(host::parseInt32(f[6]).value);
        e.arrivalHours = host::parseInt32(f[7]).value;
        e.flightRules = static_cast<std::uint8_t>(host::parseInt32(f[8]).value);
        e.passengers = static_cast<std::uint8_t>(host::parseInt32(f[9]).value);
        e.fuelAdded = static_cast<std::uint32_t>(host::parseInt32(f[10]).value);
        e.oilAdded = static_cast<std::uint32_t>(host::parseInt32(f[11]).value);
        if (fields == 13) e.length = static_cast<std::uint32_t>(host::parseInt32(f[12]).value);
        ++count_;
    }
    inFlight_ = false;
    if (exportedCount_ > count_) exportedCount_ = count_;
    return true;
}

bool Logbook::write(CheckedFileSet& files)
{
    bool ok = files.printf("%u\n%u\n", 1u, exportedCount_);
    for (std::uint32_t i = 0; ok && i < count_; ++i) {
        const LogbookEntry& e = entries_[i];
        const LogbookFileIdent origin(e.origin);
        const LogbookFileIdent destination(e.destination);
        ok = files.printf("%u,%.5s,%u,%d,%u,%.5s,%u,%d,%u,%u,%u,%u,%u\n", e.departureTime, origin.text, e.departureFuel,
                          static_cast<int>(e.departureHours), e.arrivalTime, destination.text, e.arrivalFuel,
                          static_cast<int>(e.arrivalHours), static_cast<unsigned>(e.flightRules),
                          static_cast<unsigned>(e.passengers), e.fuelAdded, e.oilAdded, e.length);
    }
    ok = ok && files.printf("CHECKTYPE=LOGBOOK\n");
    ok = ok && files.printf("UPDATE=%u\n", files.newUpdate());
    const std::uint32_t written = files.crc();
    ok = ok && files.printf("CRC32=%08X\n", written);
    ok = ok && files.flush();
    if (!ok) return false;
    files.rewind();
    // The read-back: the CHECKTYPE line, then a CRC32 line carrying the value written, over bytes
    // whose CRC-32 is that value again.
    char line[kLogbookLineSize];
    bool typeSeen = false;
    bool atLineStart = true;
    for (;;) {
        const std::uint32_t crcBefore = files.crc();
        if (!files.readLine(line, sizeof line)) return false;
        const std::size_t n = std::strlen(line);
        if (n == 0) return false;
        if (atLineStart) {
            if (logbookLineStarts(line, "CHECKTYPE=")) {
                if (logbookLineValue(line, 10) != "LOGBOOK") return false;
                typeSeen = true;
            } else if (logbookLineStarts(line, "CRC32=")) {
                return typeSeen && host::parseUInt32(line + 6, 16).value == written && crcBefore == written;
            }
        }
        atLineStart = line[n - 1] == '\n';
    }
}

bool Logbook::save()
{
    std::lock_guard lock(mutex_);
    if (!files_) return false;
    bool ok = files_->beginWrite();
    // A file that did not read back as written never becomes the newest: the next save writes
    // the same file again and the other one keeps the last good logbook.
    ok = ok && write(*files_);
    if (ok) ok = files_->close();
    else files_->abandon();
    // Said in the STATUS window until a save succeeds: the flights since the last good save would
    // be lost at power-off.
    lastSaveFailed_.store(ok ? 0 : 1, std::memory_order_release);
    return ok;
}

void Logbook::saveInBackground()
{
    std::lock_guard lock(workersMutex_);
    if (saveThread_.started()) {
        saveThread_.wait();
        saveThread_.close();
    }
    saveThread_.start("Logbook save", [this] {
        runGuardedRegion(kLogbookSaveRegionFirst, kLogbookSaveRegionLast, [this] { save(); });
    });
}

void Logbook::dropOldestIfFull()
{
    if (count_ < kMaxEntries) return;
    std::memmove(&entries_[0], &entries_[1], sizeof(LogbookEntry) * (kMaxEntries - 1));
    count_ = kMaxEntries - 1;
    if (exportedCount_ != 0) --exportedCount_;
}

std::uint32_t Logbook::appendEntry(const LogbookEntry& e)
{
    std::lock_guard lock(mutex_);
    dropOldestIfFull();
    entries_[count_] = e;
    return count_++;
}

std::uint32_t Logbook::appendAmendment(std::uint32_t index)
{
    std::lock_guard lock(mutex_);
    LogbookEntry copy = entries_[index < kMaxEntries ? index : kMaxEntries - 1];
    copy.departureTime = 0;
    std::memset(copy.origin, 0, sizeof copy.origin);
    copy.departureFuel = 0;
    copy.departureHours = -1;
    copy.arrivalFuel = 0;
    copy.arrivalHours = -1;
    copy.length = 0;
    copy.flightRules = 0;
    copy.passengers = 0;
    return appendEntry(copy);
}

void Logbook::addFuel(unsigned tenths)
{
    if (tenths == 0) return;
    {
        std::lock_guard lock(mutex_);
        if (count_ == 0) {
            LogbookEntry e;
            e.departureTime = 1;
            e.departureHours = -1;
            std::uint32_t now = 0;
            e.arrivalTime = gUtcClock.now(now) && isValidLogbookTime(now) ? now : 1;
            if (gPositionValid.load(kRelaxed)) {
                if (AirportRecord* airport =
                        findNearestAirport(gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed), 5.0f)) {
                    if (const char* ident = airport->displayIdent()) copyLogbookIdent(e.destination, ident);
                    airport->release();
                }
            }
            e.arrivalHours = -1;
            e.fuelAdded = tenths;
            appendEntry(e);
        } else {
            // The newest flight by its time; an entry without a valid time always takes it.
            std::uint32_t target = 0;
            std::uint32_t largest = 0;
            for (std::uint32_t i = 0; i < count_; ++i) {
                const LogbookEntry& e = entries_[i];
                const std::uint32_t t = isValidLogbookTime(e.arrivalTime)     ? e.arrivalTime
                                        : isValidLogbookTime(e.departureTime) ? e.departureTime
                                                                              : 0;
                if (t == 0) {
                    target = i;
                } else if (t >= largest) {
                    target = i;
                    largest = t;
                }
            }
            if (target < exportedCount_) target = appendAmendment(target);
            entries_[target].fuelAdded += tenths;
        }
    }
    saveInBackground();
}
