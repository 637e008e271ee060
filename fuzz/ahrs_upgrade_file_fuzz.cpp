// The AHRSUp.dat parser over arbitrary bytes: it accepts or refuses the whole file; an accepted file
// gives a list of records whose sizes keep to the bound, whose data (when read) are exactly their
// size, and the headers-only read accepts every file the full read accepts, with the same sizes.
// fuzz-max-len: 65536

#include "fuzz_support.h"

#include "sensors/ahrs_upgrade_file.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    AhrsUpgradeRecord* full = nullptr;
    const bool ok = parseAhrsUpgradeFile(data, size, &full, false);
    FUZZ_CHECK(ok == (full != nullptr));
    AhrsUpgradeRecord* headers = nullptr;
    const bool headersOk = parseAhrsUpgradeFile(data, size, &headers, true);
    FUZZ_CHECK(headersOk == (headers != nullptr));
    if (ok) FUZZ_CHECK(headersOk);
    std::size_t count = 0;
    for (const AhrsUpgradeRecord *r = full, *h = headers; r; r = r->next, h = h ? h->next : nullptr) {
        FUZZ_CHECK(r->size <= kAhrsUpgradeMaxRecordBytes);
        FUZZ_CHECK(r->data != nullptr);
        FUZZ_CHECK(r->capacity == r->size);
        if (r->size > 0) {
            volatile std::uint8_t last = r->data[r->size - 1];  // the whole buffer is there
            (void)last;
        }
        FUZZ_CHECK(h != nullptr && h->size == r->size && h->type == r->type && h->data == nullptr);
        ++count;
    }
    FUZZ_CHECK(count <= size);
    freeAhrsUpgradeRecords(full);
    freeAhrsUpgradeRecords(headers);
    return 0;
}
