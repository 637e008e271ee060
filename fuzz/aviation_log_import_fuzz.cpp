// The flight-plan import of aviation-format logs over arbitrary file bytes (importAviationRoute); invariants in
// import_fuzz_support.h.
// fuzz-max-len: 16384

#include "import_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::runImporter(data, size, &importAviationRoute, 5);
    return 0;
}
