// upgrade-pack: writes an upgrade package.
//   upgrade-pack OUT item...
// items, in package order (an end record is appended):
//   install NAME HOSTFILE     the file stored as it is
//   installz NAME HOSTFILE    the file as a zlib stream
//   delete NAME | rename OLD NEW | message TEXT | run NAME | stop | reboot_pic

#include "upgrade_package_writer.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads the whole host file in binary mode into out. It returns false when the file cannot be
// opened or a hard read error sets badbit. An empty file yields empty data and true.
bool readHostFile(const char* path, upgrade_pack::Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int usage()
{
    std::fprintf(stderr,
                 "usage: upgrade-pack OUT item...\n"
                 "  install NAME HOSTFILE | installz NAME HOSTFILE | delete NAME | rename OLD NEW\n"
                 "  message TEXT | run NAME | stop | reboot_pic\n");
    return 2;
}

}  // namespace

// argv[1] is the output path and items start at argv[2]. The package is built in memory and the
// file is written only after every item has been parsed, so a bad item or a missing host file
// exits without creating OUT.
int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    try {
        upgrade_pack::UpgradePackageWriter writer;
        for (int i = 2; i < argc; ++i) {
            const std::string item = argv[i];
            // True when at least n more arguments follow the item word. For example, with argc 5
            // and i 2, need(2) checks 4 < 5.
            auto need = [&](int n) { return i + n < argc; };
            // An item without enough arguments fails its need() test and falls through to usage().
            // For example, a trailing "install NAME" does this.
            if ((item == "install" || item == "installz") && need(2)) {
                upgrade_pack::Bytes data;
                if (!readHostFile(argv[i + 2], data)) {
                    std::fprintf(stderr, "upgrade-pack: cannot read %s\n", argv[i + 2]);
                    return 1;
                }
                // The third argument chooses between the stored and the zlib-compressed form. The
                // writer still records the uncompressed length, sum and CRC.
                writer.addFile(argv[i + 1], data, item == "installz");
                i += 2;
            } else if (item == "delete" && need(1)) {
                writer.addDelete(argv[++i]);
            } else if (item == "rename" && need(2)) {
                writer.addRename(argv[i + 1], argv[i + 2]);
                i += 2;
            } else if (item == "message" && need(1)) {
                writer.addMessage(argv[++i]);
            } else if (item == "run" && need(1)) {
                writer.addRun(argv[++i]);
            } else if (item == "stop") {
                writer.addStop();
            } else if (item == "reboot_pic") {
                writer.addRebootCoprocessor();
            } else {
                // Both an unknown word and a short item end here with exit code 2, and nothing is
                // written.
                return usage();
            }
        }
        // The end record must come last: its CRC covers every byte appended before it.
        writer.addEnd();
        if (!upgrade_pack::writeBytesToFile(argv[1], writer.bytes())) {
            std::fprintf(stderr, "upgrade-pack: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "upgrade-pack: %s\n", e.what());
        return 1;
    }
    return 0;
}
