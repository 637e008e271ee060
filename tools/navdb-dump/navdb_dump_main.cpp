// navdb-dump: prints what a database container file (nav.db, or a map database, told by its magic)
// holds: the header and its status, the grid-MORA quadrants and shared table present, the
// verification result and every cell's blocks (row, column, kind, sizes, N, B); for each --query
// the (cell, index) pairs with their points or boxes, and for each --mora the grid MORA.
//
//   navdb-dump [--query=N,W,S,E,KIND]... [--mora=LAT,LON]... FILE
//
// FILE is a path on this machine. Degrees; a query's west may exceed its east across the date
// line. Exit status 0 when the header reads and the file opens and verifies, 1 when not, 2 for bad
// arguments.

#include "navdb_dump.h"

#include "host/options.h"
#include "host/text.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: navdb-dump [--query=N,W,S,E,KIND]... [--mora=LAT,LON]... FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    navdbdump::Options options;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--query=", 0) == 0) {
            navdbdump::AreaQuery q;
            if (!navdbdump::parseAreaQuery(std::string_view(a).substr(8), q)) return usage();
            options.queries.push_back(q);
        } else if (a.rfind("--mora=", 0) == 0) {
            navdbdump::MoraPoint m;
            if (!navdbdump::parseMoraPoint(std::string_view(a).substr(7), m)) return usage();
            options.mora.push_back(m);
        } else if (a.rfind("--", 0) == 0 || !path.empty()) {
            return usage();
        } else {
            path = a;
        }
    }
    if (path.empty()) return usage();
    // The file's folder stands in for the internal flash volume.
    const std::filesystem::path file = std::filesystem::absolute(path);
    host::HostOptions hostOptions;
    hostOptions.unitRoot = file.parent_path().string();
    hostOptions.flashDir = file.parent_path().string();
    host::setOptions(hostOptions);

    std::string out;
    const int status =
        navdbdump::dumpContainer(L"\\FlashFX Disk\\" + host::widen(file.filename().string()), options, out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return status;
}
