// The flight-plan import of GPX files over arbitrary file bytes (importGpxRoute); invariants in
// import_fuzz_support.h.
// fuzz-max-len: 16384

#include "import_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::runImporter(data, size, &importGpxRoute, 127);
    return 0;
}
