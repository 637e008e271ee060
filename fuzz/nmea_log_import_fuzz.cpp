// The flight-plan import of NMEA-0183 logs over arbitrary file bytes (importNmeaLogRoute); invariants in
// import_fuzz_support.h.
// fuzz-max-len: 16384

#include "import_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::runImporter(data, size, &importNmeaLogRoute, 31);
    return 0;
}
