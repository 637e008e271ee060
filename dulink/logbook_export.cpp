// Logbook.csv on the USB drive: the export thread, and the CSV writing with its read-back.
//
// The file opens in a spreadsheet: plain CSV (RFC 4180 quoting), 8-bit text, LF line ends, one
// header row and one row of 13 columns per entry. A field holding a comma, a double quote, CR or
// LF (an identifier from the user airport database can) is enclosed in double quotes with its
// inner quotes doubled; numbers, dates and times never need it.
#include "dulink/logbook.h"

#include "base/clock/calendar_time.h"
#include "base/watchdog/fault_capture.h"
#include "host/file.h"
#include "host/files.h"
#include "host/format.h"
#include "host/memory_order.h"

#include <zlib.h>

#include <cstring>
#include <string>

namespace {

constexpr int kLogbookExportRegionFirst = 4150;
constexpr int kLogbookExportRegionLast = 4160;
constexpr std::uint32_t kLogbookUsbPollMs = 5000;

// zlib's crc32 chains: passing the previous result back in continues the checksum, so the header
// and then each line, started from 0, give the same value as the read-back's pass over the file in
// 1024-byte pieces.
std::uint32_t logbookCrc(std::uint32_t crc, const char* bytes, std::size_t n)
{
    return static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(n)));
}

// A field without a comma, quote, CR or LF goes in as it is; otherwise it is quoted and each inner
// quote doubled, so a"b,c becomes "a""b,c".
void appendCsvField(std::string& line, const std::string& field)
{
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        line += field;
        return;
    }
    line += '"';
    for (char ch : field) {
        if (ch == '"') line += '"';
        line += ch;
    }
    line += '"';
}

// strnlen stops at the first NUL or after 5 characters, so at most 5 characters are exported even
// when the array holds more.
std::string csvIdent(const char (&ident)[8]) { return std::string(ident, strnlen(ident, 5)); }

// Only the time of day, blank for 0 and for 1; the date has its own column.
std::string csvTime(std::uint32_t t)
{
    if (!isValidLogbookTime(t)) return {};
    CalendarTime c;
    secondsToCalendar(t, c);
    return host::format("%02u:%02u:%02u", static_cast<unsigned>(c.hours), static_cast<unsigned>(c.minutes),
                        static_cast<unsigned>(c.seconds));
}

// One decimal place from tenths: 123 gives "12.3", 5 gives "0.5".
std::string csvTenths(std::uint32_t tenths) { return host::format("%u.%u", tenths / 10, tenths % 10); }

}  // namespace

const char* Logbook::csvHeader()
{
    return "Date,Origin,Destination,Length,\"Length (hours)\",\"Fuel Used\",Departure,Arrival,Hourmeter,Type,Passengers,"
           "\"Fuel Added\",\"Oil Added\"";
}

std::string Logbook::csvLine(const LogbookEntry& e)
{
    std::string date;
    // The date comes from the departure time, else from the arrival time (a landing without a
    // recorded takeoff has departure time 1), else the column stays blank.
    const std::uint32_t dateTime = isValidLogbookTime(e.departureTime) ? e.departureTime
                                   : isValidLogbookTime(e.arrivalTime) ? e.arrivalTime
                                                                       : 0;
    if (dateTime != 0) {
        CalendarTime c;
        secondsToCalendar(dateTime, c);
        date = host::format("%u-%02u-%02u", static_cast<unsigned>(c.yearsSince1900 + 1900),
                            static_cast<unsigned>(c.month + 1), static_cast<unsigned>(c.dayOfMonth));
    }
    // A stored length of 0 falls back to the clock difference. Both columns truncate: 5430 s gives
    // "1:30" and, with 5430/360 = 15, "1.5".
    std::uint32_t s = e.length;
    if (s == 0 && isValidLogbookTime(e.departureTime) && isValidLogbookTime(e.arrivalTime) &&
        e.arrivalTime > e.departureTime)
        s = e.arrivalTime - e.departureTime;
    std::string length, lengthHours;
    if (s != 0) {
        length = host::format("%u:%02u", s / 3600, (s / 60) % 60);
        lengthHours = host::format("%u.%u", s / 3600, (s / 360) % 10);
    }
    std::string fuelUsed;
    // Fuel used only for a flight with both a takeoff and a landing, and 0 when the arrival
    // reading is not below the departure one.
    if (e.hasTakeoff() && e.hasLanding())
        fuelUsed = csvTenths(e.arrivalFuel < e.departureFuel ? e.departureFuel - e.arrivalFuel : 0);
    // The arrival reading once landed, else the departure one; -1 (not available) leaves the
    // column blank.
    const std::int32_t meter = e.hasLanding() ? e.arrivalHours : e.hasTakeoff() ? e.departureHours : -1;
    const std::string hourmeter = meter == -1 ? std::string() : csvTenths(static_cast<std::uint32_t>(meter));
    const std::string type = e.flightRules == 1 ? "VFR" : e.flightRules == 2 ? "IFR" : "";
    const std::string passengers = e.passengers ? host::format("%u", static_cast<unsigned>(e.passengers)) : "";
    const std::string fuelAdded = e.fuelAdded ? csvTenths(e.fuelAdded) : "";
    const std::string oilAdded = e.oilAdded ? csvTenths(e.oilAdded) : "";

    const std::string fields[13] = {date,          csvIdent(e.origin), csvIdent(e.destination), length,
                                    lengthHours,   fuelUsed,           csvTime(e.departureTime), csvTime(e.arrivalTime),
                                    hourmeter,     type,               passengers,               fuelAdded,
                                    oilAdded};
    std::string line;
    for (int i = 0; i < 13; ++i) {
        if (i) line += ',';
        appendCsvField(line, fields[i]);
    }
    return line;
}

bool Logbook::exportCsv(std::FILE* stream, bool all)
{
    bool changed = false;
    bool ok = false;
    {
        // The book mutex is held through writing and reading back, so the entries and
        // exportedCount_ cannot change between the checksum and the count update.
        std::lock_guard lock(mutex_);
        std::string text = csvHeader();
        text += '\n';
        std::uint32_t written = logbookCrc(0, text.data(), text.size());
        std::fwrite(text.data(), 1, text.size(), stream);
        // ALL starts at the first entry, NEW at the first one not yet exported; on success both
        // mark every entry exported.
        for (std::uint32_t i = all ? 0 : exportedCount_; i < count_; ++i) {
            text = csvLine(entries_[i]);
            text += '\n';
            written = logbookCrc(written, text.data(), text.size());
            std::fwrite(text.data(), 1, text.size(), stream);
        }
        std::fflush(stream);
        // The flush and rewind come between writing and reading the same stream; the read-back
        // checks the whole file from its start.
        std::rewind(stream);
        std::uint32_t read = 0;
        char buffer[1024];
        for (;;) {
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, stream);
            if (n == 0) break;
            read = logbookCrc(read, buffer, n);
        }
        ok = read == written && !std::ferror(stream);
        if (ok) {
            changed = exportedCount_ != count_;
            exportedCount_ = count_;
        }
    }
    // The pair is saved after the lock is released, and only when the exported count moved, so a
    // repeated ALL export with nothing new writes no flash.
    if (changed) save();
    return ok;
}

void Logbook::startExport(bool all)
{
    std::lock_guard lock(workersMutex_);
    // One export at a time: a running one makes this call do nothing, and a finished thread's
    // handle is closed before a new start.
    if (exportThread_.started()) {
        if (!exportThread_.finished()) return;
        exportThread_.close();
    }
    {
        std::lock_guard bookLock(mutex_);
        if (!all && exportedCount_ >= count_) return;
    }
    exportAll_.store(all ? 1 : 0, kRelaxed);
    // Waiting is set before the start so the page shows it while no USB drive is present; a thread
    // that does not start ends as Failed.
    exportStatus_.store(kLogbookExportWaiting, kRelaxed);
    if (!exportThread_.start("Logbook export", [this] { exportThread(); })) exportStatus_.store(kLogbookExportFailed, kRelaxed);
}

void Logbook::exportThread()
{
    runGuardedRegion(kLogbookExportRegionFirst, kLogbookExportRegionLast, [this] {
        // When the run flag clears during this wait, the thread returns with the status still
        // Waiting and writes nothing.
        while (!host::volumePresent(host::Volume::usb)) {
            if (!run_.load(kRelaxed)) return;
            host::sleep(kLogbookUsbPollMs);
            if (!run_.load(kRelaxed)) return;
        }
        exportStatus_.store(kLogbookExportSaving, kRelaxed);
        // "wb+" replaces any earlier export and allows the read-back; a file that does not open
        // ends as Failed.
        host::StdioFile file(host::openStdio(L"\\Hard Disk\\Logbook.csv", "wb+"));
        bool ok = false;
        if (file) ok = exportCsv(file.get(), exportAll_.load(kRelaxed) != 0);
        exportStatus_.store(ok ? kLogbookExportComplete : kLogbookExportFailed, kRelaxed);
    });
}
