// The flight-plan import of plan text files (FPL and FWP lines) over arbitrary file bytes (importPlanTextFile); invariants in
// import_fuzz_support.h.
// fuzz-max-len: 16384

#include "import_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::runImporter(data, size, &importPlanTextFile, 8);
    return 0;
}
