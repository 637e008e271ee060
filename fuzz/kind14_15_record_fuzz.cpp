// The kind-14 and kind-15 record decoders on arbitrary bodies: byte 0 bit 1 picks kind 15 (else
// 14); see point_record_fuzz_support.h for the rest of the layout and the invariants checked.
// fuzz-max-len: 2048

#include "point_record_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    fuzz::fuzzPointRecord((data[0] & 2) ? 15 : 14, data, size);
    return 0;
}
