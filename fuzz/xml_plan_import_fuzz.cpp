// The flight-plan import of XML flight plans over arbitrary file bytes (importXmlFlightPlan); invariants in
// import_fuzz_support.h.
// fuzz-max-len: 16384

#include "import_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::runImporter(data, size, &importXmlFlightPlan, 127);
    return 0;
}
