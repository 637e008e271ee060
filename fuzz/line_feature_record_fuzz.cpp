// The water area, water line and road record decoders (kinds 10, 11 and 12: one layout) on
// arbitrary bodies; byte 0 picks the kind (its value modulo 3), otherwise the input is laid out
// and checked as point_record_fuzz_support.h says. A reference body resolves to nothing outside a
// database.
// fuzz-max-len: 8192

#include "point_record_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    fuzz::fuzzPointRecord(10 + data[0] % 3, data, size);
    return 0;
}
