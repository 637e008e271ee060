// The railroad record decoder (kind 13) on arbitrary bodies; see point_record_fuzz_support.h for
// the input layout and the invariants checked. A reference body (part count 0) resolves to
// nothing outside a database.
// fuzz-max-len: 8192

#include "point_record_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::fuzzPointRecord(13, data, size);
    return 0;
}
