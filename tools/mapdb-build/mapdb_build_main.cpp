// mapdb-build: writes the sample unit's map databases into a folder.
//
//   mapdb-build [--dcw=FILE | --synthetic-states] FOLDER
//
// water.db, roads.db, railroad.db and popplace.db are INVENTED around the simulated flight from
// 47.45 N 122.31 W (navdb/writer/sample_map_dbs.h): none of their lakes, roads, railroads or
// places exists. states.db holds the US state outlines of Debian's gmt-dcw (FILE, default
// /usr/share/gmt-dcw/dcw-gmt.nc, LGPL-3+: never commit the result) when that file is there and
// this tool was built with libnetcdf; otherwise two invented states (--synthetic-states asks for
// them). Exit status 0 when written, 1 when a file fails, 2 for bad arguments.

#include "dcw_states.h"
#include "navdb/writer/sample_map_dbs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: mapdb-build [--dcw=FILE | --synthetic-states] FOLDER\n");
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
    std::string dcw = kDcwDefaultPath;
    bool dcwGiven = false, synthetic = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--dcw=", 0) == 0) {
            dcw = a.substr(6);
            dcwGiven = true;
        } else if (a == "--synthetic-states") {
            synthetic = true;
        } else if (a.rfind("--", 0) == 0 || !folder.empty()) {
            return usage();
        } else {
            folder = a;
        }
    }
    if (folder.empty() || (synthetic && dcwGiven)) return usage();

    SampleMapDatabases dbs;
    std::string error;
    if (!buildSampleMapDatabases(dbs, &error)) {
        std::fprintf(stderr, "mapdb-build: %s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    const bool dcwThere = std::filesystem::exists(dcw, ec);
    if (!synthetic && dcwStatesAvailable() && dcwThere) {
        std::string states;
        if (!buildDcwStatesDb(dcw, states, error)) {
            std::fprintf(stderr, "mapdb-build: %s\n", error.c_str());
            return 1;
        }
        dbs.states = std::move(states);
        std::printf("mapdb-build: states.db from %s\n", dcw.c_str());
    } else if (dcwGiven) {
        std::fprintf(stderr, "mapdb-build: cannot read %s%s\n", dcw.c_str(),
                     dcwStatesAvailable() ? "" : " (built without libnetcdf)");
        return 1;
    } else {
        std::printf("mapdb-build: states.db with two invented states\n");
    }
    std::filesystem::create_directories(folder, ec);
    const std::pair<const char*, const std::string*> files[] = {
        {"water.db", &dbs.water}, {"roads.db", &dbs.roads}, {"railroad.db", &dbs.railroad},
        {"popplace.db", &dbs.places}, {"states.db", &dbs.states}};
    for (const auto& [name, bytes] : files) {
        if (!writeWhole(std::filesystem::path(folder) / name, *bytes)) {
            std::fprintf(stderr, "mapdb-build: cannot write %s in %s\n", name, folder.c_str());
            return 1;
        }
    }
    return 0;
}
