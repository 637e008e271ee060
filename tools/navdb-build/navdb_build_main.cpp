// navdb-build: writes a nav.db from the public airport data, or cuts a regional extract of it.
//
//   navdb-build [--data=DIR] [--box=S,N,W,E] [--date=YYYY-MM-DD] [--cycle=N] [--invented-hazards]
//               [--userdb=FILE --user-airports=ID,ID,...] OUT
//   navdb-build [--data=DIR] --extract=LAT,LON,NM OUTDIR
//
// DIR holds us-airports.csv, runways.csv, airport-frequencies.csv and navaids.csv (default
// ../shared/data/ourairports). The box keeps airports and navaids inside it (degrees; west may
// exceed east across the date line). The effective date defaults to the newest last_updated of
// the airports, the cycle to 0. The extract writes the four files' rows within NM nautical miles
// of the point into OUTDIR (airports and navaids by position, runways and frequencies of the
// airports kept), each row as the data hold it.
// --invented-hazards adds obstacles and two airspaces that do NOT exist, invented for the sample
// unit: towers along the climb-out of the simulated flight from 47.45 N 122.31 W (one tall enough
// to threaten it), a class C ring and a restricted area across that path. Never fly with them.
// --userdb writes the airports --user-airports names (display identifier or the data's ident) to
// FILE as a userdb.xml, and leaves them out of nav.db; a file over 102,400 bytes fails the build.
// Exit status 0 when written, 1 when the data or the output fail, 2 for bad arguments.

#include "navdb_build.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: navdb-build [--data=DIR] [--box=S,N,W,E] [--date=YYYY-MM-DD] [--cycle=N]\n"
                 "                   [--invented-hazards] [--userdb=FILE --user-airports=ID,ID,...] OUT\n"
                 "       navdb-build [--data=DIR] --extract=LAT,LON,NM OUTDIR\n"
                 "  --invented-hazards  adds INVENTED obstacles along the simulated flight's climb-out\n"
                 "                      from 47.45 N 122.31 W (one tall enough to threaten it) and two\n"
                 "                      INVENTED airspaces across it (a class C ring, a restricted\n"
                 "                      area). None of them exists: for the sample unit only.\n");
    return 2;
}

// Written through a temporary file beside it, so a reader never sees half a file.
bool writeWhole(const std::filesystem::path& path, const std::string& bytes)
{
    const std::filesystem::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string data = "../shared/data/ourairports", output;
    navdbbuild::BuildOptions options;
    bool extract = false;
    std::string userDbPath;
    double centre[3] = {};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--data=", 0) == 0) {
            data = a.substr(7);
        } else if (a.rfind("--box=", 0) == 0) {
            navdbbuild::LatLonBox box;
            if (!navdbbuild::parseBox(a.substr(6), box)) return usage();
            options.box = box;
        } else if (a.rfind("--date=", 0) == 0) {
            navdbbuild::Date d;
            if (!navdbbuild::parseDate(a.substr(7), d) || a.size() != 17) return usage();
            options.effectiveDate = d;
        } else if (a.rfind("--cycle=", 0) == 0) {
            char* end = nullptr;
            const unsigned long c = std::strtoul(a.c_str() + 8, &end, 10);
            if (a.size() == 8 || *end != '\0' || c > 0xFFFFu) return usage();
            options.cycle = static_cast<unsigned>(c);
        } else if (a.rfind("--userdb=", 0) == 0 && a.size() > 9) {
            userDbPath = a.substr(9);
        } else if (a.rfind("--user-airports=", 0) == 0) {
            std::string list = a.substr(16);
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                if (comma > start) options.userAirports.push_back(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else if (a == "--invented-hazards") {
            options.inventedHazards = true;
        } else if (a.rfind("--extract=", 0) == 0) {
            if (std::sscanf(a.c_str() + 10, "%lf,%lf,%lf", &centre[0], &centre[1], &centre[2]) != 3 || centre[2] <= 0)
                return usage();
            extract = true;
        } else if (a.rfind("--", 0) == 0 || !output.empty()) {
            return usage();
        } else {
            output = a;
        }
    }
    if (output.empty() || userDbPath.empty() != options.userAirports.empty()) return usage();

    navdbbuild::SourceTables tables;
    std::string why;
    if (!navdbbuild::readSourceTables(data, tables, &why)) {
        std::fprintf(stderr, "navdb-build: %s\n", why.c_str());
        return 1;
    }
    if (extract) {
        const navdbbuild::SourceTables cut = navdbbuild::extractRegion(tables, centre[0], centre[1], centre[2]);
        std::error_code ec;
        std::filesystem::create_directories(output, ec);
        const std::pair<const char*, const navdbbuild::CsvTable*> files[] = {
            {navdbbuild::kAirportsFile, &cut.airports},
            {navdbbuild::kRunwaysFile, &cut.runways},
            {navdbbuild::kFrequenciesFile, &cut.frequencies},
            {navdbbuild::kNavaidsFile, &cut.navaids},
        };
        for (const auto& [name, table] : files) {
            if (!writeWhole(std::filesystem::path(output) / name, navdbbuild::formatCsv(*table))) {
                std::fprintf(stderr, "navdb-build: cannot write %s/%s\n", output.c_str(), name);
                return 1;
            }
            std::printf("%s: %zu rows\n", name, table->rows.size());
        }
        return 0;
    }

    std::string bytes;
    navdbbuild::BuildCounts counts;
    std::string userDb;
    if (!navdbbuild::buildNavDb(tables, options, bytes, &counts, &why, userDbPath.empty() ? nullptr : &userDb)) {
        std::fprintf(stderr, "navdb-build: %s\n", why.c_str());
        return 1;
    }
    if (!userDbPath.empty()) {
        if (counts.userAirports != options.userAirports.size())
            std::fprintf(stderr, "navdb-build: %u of %zu user airports found\n", counts.userAirports,
                         options.userAirports.size());
        if (!writeWhole(userDbPath, userDb)) {
            std::fprintf(stderr, "navdb-build: cannot write %s\n", userDbPath.c_str());
            return 1;
        }
        std::printf("navdb-build: %s: %u user airports, %zu bytes\n", userDbPath.c_str(), counts.userAirports,
                    userDb.size());
    }
    if (!writeWhole(output, bytes)) {
        std::fprintf(stderr, "navdb-build: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("navdb-build: %s: %u airports, %u runways, %u frequency groups, %u navaids (%u rows skipped), %zu bytes\n",
                output.c_str(), counts.airports, counts.runways, counts.frequencyGroups, counts.navaids,
                counts.skipped, bytes.size());
    if (options.inventedHazards)
        std::printf("navdb-build: added %u INVENTED obstacles and %u INVENTED airspaces (they do not exist)\n",
                    counts.obstacles, counts.airspaces);
    return 0;
}
