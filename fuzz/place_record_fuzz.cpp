// The populated-place record decoder (kind 5) on arbitrary bodies; see point_record_fuzz_support.h for
// the input layout and the invariants checked.
// fuzz-max-len: 4096

#include "point_record_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::fuzzPointRecord(5, data, size);
    return 0;
}
