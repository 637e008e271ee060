#pragma once
// navdb-dump: what a database container file holds, as text (see navdb_dump_main.cpp for use).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace navdbdump {

// An area query in degrees (west may be greater than east across the date line).
struct AreaQuery {
    double north = 0, west = 0, south = 0, east = 0;
    std::uint32_t kind = 0;
};
struct MoraPoint {
    int latitude = 0, longitude = 0;
};
struct Options {
    std::vector<AreaQuery> queries;
    std::vector<MoraPoint> mora;
};

// "N,W,S,E,KIND" and "LAT,LON"; false when the text is not of that form.
bool parseAreaQuery(std::string_view text, AreaQuery& query);
bool parseMoraPoint(std::string_view text, MoraPoint& point);

// The container magic a file's first bytes name (nav.db's or a map database's), or null.
const char* detectMagic(const std::uint8_t* bytes, std::size_t size);

// Dumps the file at a unit path into `out`. Returns the exit status: 0 when the header reads and
// the file opens and verifies, 1 otherwise (the text says why).
int dumpContainer(const std::wstring& unitPath, const Options& options, std::string& out);

}  // namespace navdbdump
