// checksum-file: writes the checksum file that covers a file of a unit root, as the installer
// does ("\FlashFX Disk\Riduzeru.exe" gets "\FlashFX Disk\CHECKSUM\Riduzeru.exe": length, byte sum
// and CRC-32, one a line, CR LF).
//
//   checksum-file --root=DIR [--print] UNIT_PATH...
//
// UNIT_PATH is a path on the unit ("\FlashFX Disk\PICPROG.HEX"; "/" works as a separator too).
// The CHECKSUM folder is made when missing. With --print the text goes to standard output instead.
// Exit status 0 when every file was covered, 1 when one could not be read or written, 2 for bad
// arguments.

#include "common/checksum_file.h"
#include "common/file_checksum.h"
#include "host/file.h"
#include "host/files.h"
#include "host/options.h"
#include "host/text.h"

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// CRC-32 (zlib's) of a whole file; false when it cannot be read.
bool fileCrc(std::wstring_view path, std::uint32_t& crc)
{
    host::File file = host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!file) return false;
    std::vector<unsigned char> block(FileChecksum::kBlockSize);
    uLong c = ::crc32(0, Z_NULL, 0);
    for (;;) {
        const host::IoResult r = file.read(block.data(), block.size());
        if (!r) return false;
        if (r.bytes == 0) break;
        c = ::crc32(c, block.data(), static_cast<uInt>(r.bytes));
    }
    crc = static_cast<std::uint32_t>(c);
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: checksum-file --root=DIR [--print] UNIT_PATH...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string root;
    bool print = false;
    std::vector<std::wstring> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--root=", 0) == 0)
            root = a.substr(7);
        else if (a == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (a == "--print")
            print = true;
        else if (a.rfind("--", 0) == 0)
            return usage();
        else
            paths.push_back(host::widen(a));
    }
    if (root.empty() || paths.empty()) return usage();
    host::HostOptions options;
    options.unitRoot = root;
    host::setOptions(options);

    int status = 0;
    for (const std::wstring& path : paths) {
        const std::string shown = host::narrow(path);
        const FileChecksum checksum(path);
        std::uint32_t crc = 0;
        if (!checksum.isValid() || !fileCrc(path, crc)) {
            std::fprintf(stderr, "checksum-file: cannot read %s\n", shown.c_str());
            status = 1;
            continue;
        }
        if (print) {
            std::fputs(formatChecksumFile(checksum.length(), checksum.sum(), crc).c_str(), stdout);
            continue;
        }
        const std::wstring target = checksumFilePath(path);
        const std::wstring folder = target.substr(0, target.find_last_of(L'\\'));
        if (!host::fileInfo(folder)) host::createFolder(folder);
        if (!writeChecksumFile(target, checksum.length(), checksum.sum(), crc)) {
            std::fprintf(stderr, "checksum-file: cannot write %s\n", host::narrow(target).c_str());
            status = 1;
            continue;
        }
        std::printf("%s: length %u, sum %u, crc32 %u -> %s\n", shown.c_str(), checksum.length(), checksum.sum(), crc,
                    host::narrow(target).c_str());
    }
    return status;
}
