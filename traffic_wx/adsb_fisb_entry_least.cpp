// Least form until the METAR and TAF text parsers and the FIS-B report lists are built: the
// METAR and TAF records of product 413 are dropped here.
#include "traffic_wx/adsb.h"

void ADSB::addFisbMetar(const char*, std::size_t) {}
void ADSB::addFisbTaf(const char*, std::size_t) {}
