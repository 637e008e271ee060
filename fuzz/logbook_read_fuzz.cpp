// The logbook file reader (Logbook.dat from the flash volume or the storage card) over arbitrary
// file bytes. Input: byte 0 the exported count and the entries are first seeded with one entry
// or none, the rest the file.
// Checked: a refused file changes nothing; a read one leaves at most 500 entries, an exported
// count no larger than the entries, identifiers of at most 5 characters ending in a NUL, and no
// flight open; the trailer check agrees with the reader.
// fuzz-max-len: 8192

#include "fuzz_support.h"

#include "base/persist/checked_file_set.h"
#include "base/persist/shared_file_buffer.h"
#include "dulink/logbook.h"

#include <cstring>
#include <mutex>

namespace {

const wchar_t* const kLogbookFuzzNames[2] = {L"\\FlashFX Disk\\Fuzz.dat", L"\\FlashFX Disk\\Fuzz.bak"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SharedFileBuffer buffer;
    fuzz::unitRoot();
    // One logbook for the whole run (its thread waits idle; it is left to the end of the process,
    // which outlives the layer's per-thread lock records); its own pair is never written here.
    static Logbook* const book = new Logbook;
    // The book's own thread (made once, above) waits idle for the whole run; an input starts none,
    // or waits for what it started.
    const fuzz::InputThreads threads;
    fuzz::Input in(data, size);
    const bool seed = (in.byte() & 1) != 0;
    fuzz::putFlashFile("Fuzz.dat", in.rest());

    std::lock_guard lock(book->mutex());
    if (seed) {
        LogbookEntry e;
        e.departureTime = 77;
        book->appendEntry(e);
    }
    const std::uint32_t countBefore = book->count();
    const std::uint32_t exportedBefore = book->exportedCount();
    const LogbookEntry lastBefore = countBefore ? book->entry(countBefore - 1) : LogbookEntry{};

    std::uint32_t counters[2] = {0, 0};
    CheckedFileSet files(&buffer, 2, kLogbookFuzzNames, counters);
    files.sortByUpdate();
    const int rank = files.fileAtRank(0) == 0 ? 0 : 1;
    FUZZ_CHECK(files.openRead(rank));
    std::uint32_t update = 0;
    const bool trailerGood = book->checkTrailer(files, &update);
    files.close();
    if (!trailerGood) FUZZ_CHECK(update == 0);  // a damaged file's counter is never handed out

    FUZZ_CHECK(files.openRead(rank));
    const bool read = book->read(files);
    files.close();
    if (!trailerGood) FUZZ_CHECK(!read);
    if (!read) {
        FUZZ_CHECK(book->count() == countBefore);
        FUZZ_CHECK(book->exportedCount() == exportedBefore);
        if (countBefore) {
            const LogbookEntry& e = book->entry(countBefore - 1);
            FUZZ_CHECK(e.departureTime == lastBefore.departureTime && e.arrivalTime == lastBefore.arrivalTime &&
                       e.length == lastBefore.length && std::strcmp(e.origin, lastBefore.origin) == 0);
        }
    } else {
        FUZZ_CHECK(book->count() <= Logbook::kMaxEntries);
        FUZZ_CHECK(book->exportedCount() <= book->count());
        FUZZ_CHECK(!book->inFlight());
        for (std::uint32_t i = 0; i < book->count(); ++i) {
            const LogbookEntry& e = book->entry(i);
            FUZZ_CHECK(strnlen(e.origin, sizeof e.origin) <= 5);
            FUZZ_CHECK(strnlen(e.destination, sizeof e.destination) <= 5);
        }
    }
    return 0;
}
