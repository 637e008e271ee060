#include "common/upgrade_package.h"

#include "common/checksum_file.h"
#include "common/file_checksum.h"
#include "host/process.h"
#include "host/text.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace {

std::atomic<UpgradeOutputBufferFilter> gUpgradeOutputBufferFilter{nullptr};

constexpr std::wstring_view kInstallVolume = L"\\FlashFX Disk";
constexpr std::wstring_view kUsbVolume = L"\\Hard Disk";
constexpr std::size_t kConsoleLineLimit = 128;

std::uint32_t loadBe32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

std::uint32_t crcOf(std::uint32_t crc, const void* data, std::size_t n)
{
    return static_cast<std::uint32_t>(crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(n)));
}

// Reads exactly n bytes; false on a failed or short read.
bool readExact(host::File& file, void* data, std::size_t n)
{
    std::size_t got = 0;
    auto* out = static_cast<std::uint8_t*>(data);
    while (got < n) {
        host::IoResult r = file.read(out + got, n - got);
        if (!r || r.bytes == 0) return false;
        got += r.bytes;
    }
    return true;
}

std::string cutLine(std::string line)
{
    if (line.size() > kConsoleLineLimit) line.resize(kConsoleLineLimit);
    return line;
}

std::wstring temporaryPath(const std::wstring& target) { return target + L"~"; }

void deleteIfThere(const std::wstring& path)
{
    host::setReadOnly(path, false);
    host::deleteFile(path);
}

// Checks the fields of a record of type 0 to 4 held (at least their heads) in `bytes` of `have`
// bytes against its length L. True when the lengths agree and every name is safe.
bool recordFieldsAgree(std::uint8_t type, std::uint32_t length, const std::uint8_t* bytes, std::size_t have)
{
    auto nameAt = [&](std::size_t at, std::string& name) -> std::optional<std::size_t> {
        if (at >= have) return std::nullopt;
        std::size_t n = bytes[at];
        if (at + 1 + n > have) return std::nullopt;
        name.assign(reinterpret_cast<const char*>(bytes + at + 1), n);
        return at + 1 + n;
    };
    std::string name;
    switch (type) {
    case 0: {
        if (have < 2) return false;
        auto end = nameAt(1, name);
        if (!end || *end + 16 > have) return false;
        std::uint64_t stored = loadBe32(bytes + *end + 4);
        if (static_cast<std::uint64_t>(length) != 18 + static_cast<std::uint64_t>(name.size()) + stored) return false;
        return isSafeVolumeName(host::Volume::flash, name);
    }
    case 1:
    case 3:
    case 4: {
        auto end = nameAt(0, name);
        if (!end || *end != length) return false;
        if (type == 1) return isSafeVolumeName(host::Volume::flash, name);
        if (type == 4) return isSafeVolumeName(host::Volume::usb, name);
        return true;
    }
    case 2: {
        std::string second;
        auto mid = nameAt(0, name);
        if (!mid) return false;
        auto end = nameAt(*mid, second);
        if (!end || *end != length) return false;
        return isSafeVolumeName(host::Volume::flash, name) && isSafeVolumeName(host::Volume::flash, second);
    }
    default:
        return true;
    }
}

class UpgradePackageRun {
public:
    UpgradePackageRun(UpgradeStatus& status, host::File& file, UpgradePackageClient& client)
        : status_(status), file_(file), client_(client)
    {
    }

    int run();

private:
    void setStatus(std::uint8_t code)
    {
        status_.status.store(code, std::memory_order_release);
        client_.statusChanged(status_);
    }
    int fail(std::uint8_t code, std::string_view line)
    {
        setStatus(code);
        if (!line.empty()) client_.print(line);
        return 0;
    }
    bool integrityPass();
    int installPass();
    int finishAtEnd();
    // Type 0. Returns -1 to go on, else the call's result.
    int installFile(std::uint64_t recordEnd);
    bool skipTo(std::uint64_t position) { return file_.seek(static_cast<std::int64_t>(position), host::SeekFrom::start).has_value(); }
    bool readName(std::string& name)
    {
        std::uint8_t n = 0;
        if (!readExact(file_, &n, 1)) return false;
        name.resize(n);
        return n == 0 || readExact(file_, name.data(), n);
    }

    UpgradeStatus& status_;
    host::File& file_;
    UpgradePackageClient& client_;
    std::unique_ptr<std::uint8_t[]> readBuffer_;
    bool anyFileFailed_ = false;
};

int UpgradePackageRun::run()
{
    setStatus(kUpgradeProcessing);
    client_.print("Processing upgrade package...");
    std::uint8_t ident[kUpgradePackageIdentLength];
    if (!skipTo(0) || !readExact(file_, ident, sizeof ident) ||
        std::memcmp(ident, kUpgradePackageIdent, kUpgradePackageIdentLength) != 0)
        return fail(kUpgradeNotAPackage, "Invalid package file.");
    readBuffer_.reset(new (std::nothrow) std::uint8_t[kUpgradeBufferSize]);
    if (!readBuffer_) return fail(kUpgradeNoResources, "Out of memory.");
    if (!integrityPass()) return 0;
    return installPass();
}

bool UpgradePackageRun::integrityPass()
{
    std::uint32_t crc = crcOf(crc32(0, Z_NULL, 0), kUpgradePackageIdent, kUpgradePackageIdentLength);
    bool anyRecord = false;
    for (;;) {
        std::uint8_t head[5];
        host::IoResult first = file_.read(head, 1);
        if (!first || first.bytes == 0) {
            // The end of the file before an end record: only the identification string alone passes.
            if (!anyRecord) return true;
            fail(kUpgradeInvalidPackage, "Package incomplete.");
            return false;
        }
        anyRecord = true;
        if (!readExact(file_, head + 1, 4)) {
            fail(kUpgradeInvalidPackage, "Package incomplete.");
            return false;
        }
        std::uint32_t length = loadBe32(head + 1);
        if (head[0] == static_cast<std::uint8_t>(UpgradeRecordType::end)) {
            std::uint8_t expected[4];
            if (!readExact(file_, expected, 4) || loadBe32(expected) != crc) {
                fail(kUpgradeInvalidPackage, "Bad package CRC.");
                return false;
            }
            return true;
        }
        crc = crcOf(crc, head, 5);
        std::uint32_t remaining = length;
        bool firstPiece = true;
        while (remaining > 0 || firstPiece) {
            std::size_t want = std::min<std::size_t>(remaining, kUpgradeBufferSize);
            std::size_t got = 0;
            while (got < want) {
                host::IoResult r = file_.read(readBuffer_.get() + got, want - got);
                if (!r || r.bytes == 0) {
                    fail(kUpgradeInvalidPackage, "Package incomplete.");
                    return false;
                }
                got += r.bytes;
            }
            if (firstPiece && head[0] <= static_cast<std::uint8_t>(UpgradeRecordType::run) &&
                !recordFieldsAgree(head[0], length, readBuffer_.get(), got)) {
                fail(kUpgradeInvalidPackage, "Bad package format.");
                return false;
            }
            firstPiece = false;
            crc = crcOf(crc, readBuffer_.get(), got);
            remaining -= static_cast<std::uint32_t>(got);
        }
    }
}

int UpgradePackageRun::finishAtEnd()
{
    if (anyFileFailed_ && client_.failedFileFailsPackage()) {
        setStatus(kUpgradeInvalidPackage);
        return 0;
    }
    setStatus(kUpgradeDone);
    readBuffer_.reset();
    client_.beforeSignalDone();
    status_.event.set();
    return 1;
}

int UpgradePackageRun::installPass()
{
    if (!skipTo(kUpgradePackageIdentLength)) return fail(kUpgradeInvalidPackage, "Bad package format.");
    std::uint64_t position = kUpgradePackageIdentLength;
    for (;;) {
        std::uint8_t head[5];
        if (!readExact(file_, head, 5)) return finishAtEnd();
        std::uint32_t length = loadBe32(head + 1);
        std::uint64_t recordEnd = position + 5 + length;
        auto type = static_cast<UpgradeRecordType>(head[0]);
        auto badFormat = [&] { return fail(kUpgradeInvalidPackage, "Bad package format."); };
        switch (type) {
        case UpgradeRecordType::installFile: {
            int result = installFile(recordEnd);
            if (result >= 0) return result;
            break;
        }
        case UpgradeRecordType::deleteFile: {
            std::string name;
            if (!readName(name)) return badFormat();
            if (!isSafeVolumeName(host::Volume::flash, name)) return badFormat();
            client_.print(cutLine("Deleting " + name + " ..."));
            std::wstring path = volumeFilePath(kInstallVolume, name);
            host::removeFolder(path);
            deleteIfThere(path);
            deleteIfThere(volumeChecksumPath(kInstallVolume, name));
            break;
        }
        case UpgradeRecordType::renameFile: {
            std::string from, to;
            if (!readName(from) || !readName(to)) return badFormat();
            if (!isSafeVolumeName(host::Volume::flash, from) || !isSafeVolumeName(host::Volume::flash, to)) return badFormat();
            client_.print(cutLine("Renaming " + from + " to " + to + " ..."));
            host::moveFile(volumeFilePath(kInstallVolume, from), volumeFilePath(kInstallVolume, to));
            host::moveFile(volumeChecksumPath(kInstallVolume, from), volumeChecksumPath(kInstallVolume, to));
            break;
        }
        case UpgradeRecordType::message: {
            if (!client_.showsMessages()) break;
            std::string text;
            if (!readName(text)) return badFormat();
            client_.print(text);
            break;
        }
        case UpgradeRecordType::run: {
            std::string name;
            if (!readName(name)) return badFormat();
            // Only a program that its checksum file on the drive vouches for is started.
            if (isSafeVolumeName(host::Volume::usb, name) && verifyFileOnVolume(kUsbVolume, name)) {
                client_.print(cutLine("Running " + name + " ..."));
                host::Process::start(volumeFilePath(kUsbVolume, name));
            }
            break;
        }
        case UpgradeRecordType::stop:
            setStatus(kUpgradeDone);
            return 0;
        case UpgradeRecordType::rebootCoprocessor:
            client_.rebootCoprocessorRequested();
            break;
        case UpgradeRecordType::end:
            return finishAtEnd();
        default:
            break;
        }
        if (!skipTo(recordEnd)) return badFormat();
        position = recordEnd;
    }
}

int UpgradePackageRun::installFile(std::uint64_t recordEnd)
{
    auto badFormat = [&] { return fail(kUpgradeInvalidPackage, "Bad package format."); };
    std::uint8_t flags = 0;
    std::string name;
    if (!readExact(file_, &flags, 1) || !readName(name)) return badFormat();
    std::uint8_t numbers[16];
    if (!readExact(file_, numbers, sizeof numbers)) return badFormat();
    if (!isSafeVolumeName(host::Volume::flash, name)) return badFormat();
    const std::uint32_t outputLength = loadBe32(numbers);
    std::uint32_t remaining = loadBe32(numbers + 4);
    const std::uint32_t byteSum = loadBe32(numbers + 8);
    const std::uint32_t expectedCrc = loadBe32(numbers + 12);
    const bool compressed = (flags & 1) != 0;

    client_.beforeInstallFile(name);
    const std::wstring target = volumeFilePath(kInstallVolume, name);
    client_.print(cutLine("Installing " + name + " ..."));

    std::unique_ptr<std::uint8_t[]> output;
    z_stream stream{};
    bool streamOpen = false;
    if (compressed) {
        UpgradeOutputBufferFilter filter = gUpgradeOutputBufferFilter.load(std::memory_order_relaxed);
        if (!filter || filter()) output.reset(new (std::nothrow) std::uint8_t[kUpgradeBufferSize]);
        if (!output) {
            anyFileFailed_ = true;
            if (client_.outputBufferFailureSetsStatus()) {
                setStatus(kUpgradeNoResources);
                client_.print("Out of memory.");
            }
            return skipTo(recordEnd) ? -1 : badFormat();
        }
        if (inflateInit(&stream) != Z_OK) return fail(kUpgradeNoResources, "Decompression failure.");
        streamOpen = true;
    }
    struct StreamEnd {
        z_stream& s;
        bool& open;
        ~StreamEnd()
        {
            if (open) inflateEnd(&s);
        }
    } streamEnd{stream, streamOpen};

    const std::wstring temporary = temporaryPath(target);
    deleteIfThere(temporary);
    host::File out = host::File::open(temporary, host::Access::write, host::Share::none, host::Disposition::createAlways);
    if (!out) return fail(kUpgradeNoResources, "Unable to write file.");

    std::uint64_t written = 0;
    std::uint32_t crc = crc32(0, Z_NULL, 0);
    bool overrun = false, writeFailed = false, streamEnded = false;
    auto put = [&](const std::uint8_t* data, std::size_t n) {
        if (n == 0) return;
        if (written + n > outputLength) {
            overrun = true;  // never more than the record's output length on the volume
            return;
        }
        host::IoResult r = out.write(data, n);
        if (!r || r.bytes != n) {
            writeFailed = true;
            return;
        }
        written += n;
        crc = crcOf(crc, data, n);
    };
    while (remaining > 0 && !overrun && !writeFailed) {
        std::size_t want = std::min<std::size_t>(remaining, kUpgradeBufferSize);
        host::IoResult r = file_.read(readBuffer_.get(), want);
        if (!r || r.bytes == 0) break;
        remaining -= static_cast<std::uint32_t>(r.bytes);
        if (!compressed) {
            put(readBuffer_.get(), r.bytes);
            continue;
        }
        stream.next_in = readBuffer_.get();
        stream.avail_in = static_cast<uInt>(r.bytes);
        for (;;) {
            stream.next_out = output.get();
            stream.avail_out = static_cast<uInt>(kUpgradeBufferSize);
            int z = inflate(&stream, Z_NO_FLUSH);
            std::size_t produced = kUpgradeBufferSize - stream.avail_out;
            put(output.get(), produced);
            if (z == Z_STREAM_END) streamEnded = true;
            if (z != Z_OK || stream.avail_out != 0 || overrun || writeFailed) break;
        }
        if (streamEnded) break;
    }
    out.close();
    const bool proven = !overrun && !writeFailed && (!compressed || streamEnded) && written == outputLength &&
                        crc == expectedCrc;
    if (!proven) {
        deleteIfThere(temporary);
        anyFileFailed_ = true;
        client_.print("Decompression failure.");
        return skipTo(recordEnd) ? -1 : badFormat();
    }
    if (!replaceWithProvenFile(temporary, target)) {
        deleteIfThere(temporary);
        anyFileFailed_ = true;
        client_.print("Unable to write file.");
        return skipTo(recordEnd) ? -1 : badFormat();
    }
    const std::wstring checksum = volumeChecksumPath(kInstallVolume, name);
    createParentFolders(checksum);
    const std::wstring checksumTemporary = temporaryPath(checksum);
    deleteIfThere(checksumTemporary);
    if (!writeChecksumFile(checksumTemporary, outputLength, byteSum, expectedCrc) ||
        !replaceWithProvenFile(checksumTemporary, checksum)) {
        deleteIfThere(checksumTemporary);
        anyFileFailed_ = true;
        client_.print("Unable to write file.");
    }
    return skipTo(recordEnd) ? -1 : badFormat();
}

// The real folder of a host path's longest existing prefix, with the missing tail appended.
std::optional<std::string> resolvedHostPath(const std::string& path)
{
    std::string existing = path;
    std::string tail;
    for (;;) {
        char* real = ::realpath(existing.c_str(), nullptr);
        if (real) {
            std::string result(real);
            std::free(real);
            return result + tail;
        }
        std::size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return std::nullopt;
        tail = existing.substr(slash) + tail;
        existing.resize(slash);
    }
}

bool insideFolder(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

void setUpgradeOutputBufferFilterForTest(UpgradeOutputBufferFilter filter)
{
    gUpgradeOutputBufferFilter.store(filter, std::memory_order_relaxed);
}

std::wstring volumeFilePath(std::wstring_view folder, std::string_view name)
{
    std::wstring path(folder);
    path += L'\\';
    path += host::widen(name);
    return path;
}

std::wstring volumeChecksumPath(std::wstring_view folder, std::string_view name)
{
    std::wstring path(folder);
    path += L"\\CHECKSUM\\";
    path += host::widen(name);
    return path;
}

bool isSafeVolumeName(host::Volume volume, std::string_view name)
{
    if (name.empty() || name.front() == '\\' || name.front() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find_first_of("\\/", start);
        std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const std::wstring_view folder = host::volumePath(volume);
    const std::wstring file = volumeFilePath(folder, name);
    const std::wstring checksum = volumeChecksumPath(folder, name);
    // The temporary files are the longest paths the installer makes.
    for (const std::wstring& path : {file, checksum, temporaryPath(file), temporaryPath(checksum)}) {
        if (path.size() >= host::kMaxPath) return false;
        if (!host::hostPath(path)) return false;
    }
    auto root = resolvedHostPath(host::volumeFolder(volume));
    if (!root) return false;
    for (const std::wstring& path : {file, checksum}) {
        auto host = host::hostPath(path);
        if (!host) return false;
        auto resolved = resolvedHostPath(*host);
        if (!resolved || !insideFolder(*resolved, *root)) return false;
    }
    return true;
}

bool verifyFileOnVolume(std::wstring_view folder, std::string_view name)
{
    FileChecksum sum(volumeFilePath(folder, name));
    return sum.isValid() && sum.matchesChecksumFile(volumeChecksumPath(folder, name));
}

bool replaceWithProvenFile(const std::wstring& temporary, const std::wstring& target)
{
    // One step: the target names the old file or the new one at every moment.
    host::setReadOnly(target, false);
    return host::replaceFile(temporary, target);
}

void createParentFolders(std::wstring_view path)
{
    // Skip the first component ("\FlashFX Disk"), create each later folder before the last part.
    std::size_t start = path.empty() ? 0 : (path.front() == L'\\' || path.front() == L'/') ? 1 : 0;
    std::size_t pos = path.find_first_of(L"\\/", start);
    if (pos == std::wstring_view::npos) return;
    for (;;) {
        std::size_t next = path.find_first_of(L"\\/", pos + 1);
        if (next == std::wstring_view::npos) return;
        host::createFolder(path.substr(0, next));
        pos = next;
    }
}

int runUpgradePackage(UpgradeStatus& status, host::File& file, UpgradePackageClient& client)
{
    UpgradePackageRun run(status, file, client);
    return run.run();
}
