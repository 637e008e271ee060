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
std::atomic<UpgradeStepHook> gUpgradeStepHook{nullptr};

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

// The install marker's name in the volume's root folder ("VUpgrade.run").
std::wstring_view markerName() { return std::wstring_view(kUpgradeMarkerPath).substr(kInstallVolume.size() + 1); }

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

// A file record's bytes as they come out of its data, checked against its numbers: never more than
// the output length, and at the end exactly that length, byte sum and CRC-32.
struct FileBytesCheck {
    std::uint32_t outputLength = 0;
    std::uint32_t byteSum = 0;
    std::uint32_t crc = 0;
    std::uint64_t written = 0;
    std::uint32_t runningSum = 0;
    std::uint32_t runningCrc = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
    bool overrun = false;

    // False (nothing counted) when the bytes would run past the output length.
    bool fits(std::size_t n)
    {
        if (written + n > outputLength) overrun = true;
        return !overrun;
    }
    void count(const std::uint8_t* data, std::size_t n)
    {
        written += n;
        runningSum = addByteSum(runningSum, data, n);
        runningCrc = crcOf(runningCrc, data, n);
    }
    bool proven() const { return !overrun && written == outputLength && runningSum == byteSum && runningCrc == crc; }
};

// Gives one piece of a zlib stream to the decompressor with an empty output buffer of
// kUpgradeBufferSize bytes, again as long as it answers "ok" with the buffer full; every run it
// produces goes to put (which answers false to stop). Sets ended at the stream's end.
template <class Put>
void inflatePiece(z_stream& stream, std::uint8_t* output, std::uint8_t* input, std::size_t n, bool& ended, Put&& put)
{
    stream.next_in = input;
    stream.avail_in = static_cast<uInt>(n);
    for (;;) {
        stream.next_out = output;
        stream.avail_out = static_cast<uInt>(kUpgradeBufferSize);
        const int z = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = kUpgradeBufferSize - stream.avail_out;
        const bool goOn = produced == 0 || put(output, produced);
        if (z == Z_STREAM_END) ended = true;
        if (z != Z_OK || stream.avail_out != 0 || !goOn) return;
    }
}

// The file record being read by the integrity pass: its data is inflated (when compressed) and
// counted, so that a package whose file would fail its checks installs nothing.
class FileRecordProbe {
public:
    FileRecordProbe(bool compressed, const std::uint8_t* numbers, std::uint8_t* output)
        : compressed_(compressed), output_(output)
    {
        check_.outputLength = loadBe32(numbers);
        check_.byteSum = loadBe32(numbers + 8);
        check_.crc = loadBe32(numbers + 12);
        if (compressed_) open_ = inflateInit(&stream_) == Z_OK;
    }
    ~FileRecordProbe()
    {
        if (open_) inflateEnd(&stream_);
    }
    FileRecordProbe(const FileRecordProbe&) = delete;
    FileRecordProbe& operator=(const FileRecordProbe&) = delete;

    void feed(std::uint8_t* data, std::size_t n)
    {
        if (n == 0 || check_.overrun) return;
        if (!compressed_) {
            if (check_.fits(n)) check_.count(data, n);
            return;
        }
        if (ended_) return;  // bytes after the stream's end are not part of the file, as in the install
        if (!open_) {
            check_.overrun = true;  // no decompressor: the file cannot be proven
            return;
        }
        inflatePiece(stream_, output_, data, n, ended_, [&](const std::uint8_t* out, std::size_t m) {
            if (!check_.fits(m)) return false;
            check_.count(out, m);
            return true;
        });
    }
    bool proven() const { return check_.proven() && (!compressed_ || ended_); }

private:
    bool compressed_;
    std::uint8_t* output_;
    z_stream stream_{};
    bool open_ = false;
    bool ended_ = false;
    FileBytesCheck check_;
};

bool stepAllowed(std::string_view step)
{
    UpgradeStepHook hook = gUpgradeStepHook.load(std::memory_order_relaxed);
    return !hook || hook(step);
}

bool writeWholeFile(const std::wstring& path, const std::string& text)
{
    host::File out = host::File::open(path, host::Access::write, host::Share::none, host::Disposition::createAlways);
    if (!out) return false;
    const host::IoResult r = out.write(text.data(), text.size());
    const bool closed = out.close();
    return r && r.bytes == text.size() && closed;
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
    bool writeMarker();
    void removeMarker();
    bool deleteFileTemporaries();
    // The run ends as a killed program's would: nothing more is written or tidied.
    static int killed() { return 0; }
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
    std::uint32_t packageCrc_ = 0;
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
    if (!client_.acceptsPackage(file_.size().value_or(0), packageCrc_))
        return fail(kUpgradeInvalidPackage, "Not the package of the cut upgrade.");
    return installPass();
}

bool UpgradePackageRun::integrityPass()
{
    std::uint32_t crc = crcOf(crc32(0, Z_NULL, 0), kUpgradePackageIdent, kUpgradePackageIdentLength);
    bool anyRecord = false;
    // The inflater's output for file records, allocated at the first compressed one.
    std::unique_ptr<std::uint8_t[]> output;
    bool fileFailed = false;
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
            // A sound package whose file would not install whole installs nothing.
            if (fileFailed) {
                fail(kUpgradeInvalidPackage, "Decompression failure.");
                return false;
            }
            packageCrc_ = crc;
            return true;
        }
        crc = crcOf(crc, head, 5);
        std::uint32_t remaining = length;
        bool firstPiece = true;
        std::optional<FileRecordProbe> probe;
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
            std::size_t dataAt = 0;
            if (firstPiece && head[0] <= static_cast<std::uint8_t>(UpgradeRecordType::run)) {
                if (!recordFieldsAgree(head[0], length, readBuffer_.get(), got)) {
                    fail(kUpgradeInvalidPackage, "Bad package format.");
                    return false;
                }
                if (head[0] == static_cast<std::uint8_t>(UpgradeRecordType::installFile)) {
                    // Fields agree: flags, the name and the four numbers lie in this piece.
                    const std::uint8_t* p = readBuffer_.get();
                    const bool compressed = (p[0] & 1) != 0;
                    if (compressed && !output) {
                        output.reset(new (std::nothrow) std::uint8_t[kUpgradeBufferSize]);
                        if (!output) {
                            fail(kUpgradeNoResources, "Out of memory.");
                            return false;
                        }
                    }
                    dataAt = 2 + static_cast<std::size_t>(p[1]) + 16;
                    probe.emplace(compressed, p + 2 + p[1], output.get());
                }
            }
            firstPiece = false;
            crc = crcOf(crc, readBuffer_.get(), got);
            if (probe && !fileFailed) probe->feed(readBuffer_.get() + dataAt, got - dataAt);
            remaining -= static_cast<std::uint32_t>(got);
        }
        if (probe && !probe->proven()) fileFailed = true;
    }
}

bool UpgradePackageRun::writeMarker()
{
    const std::optional<std::uint64_t> size = file_.size();
    const std::string named = host::narrow(kUpgradePackageName) + "\r\n" + std::to_string(size.value_or(0)) + "\r\n" +
                              std::to_string(packageCrc_) + "\r\n";
    const std::string text = named + std::to_string(upgradeMarkerCheck(named)) + "\r\n";
    const std::wstring marker(kUpgradeMarkerPath);
    const std::wstring temporary = temporaryPath(marker);
    deleteIfThere(temporary);
    if (writeWholeFile(temporary, text) && replaceWithProvenFile(temporary, marker)) return true;
    deleteIfThere(temporary);
    return false;
}

void UpgradePackageRun::removeMarker()
{
    // Everything the package did is on the medium (each step synced its folders) before the
    // marker goes.
    deleteIfThere(kUpgradeMarkerPath);
    host::syncFolder(parentFolder(kUpgradeMarkerPath));
}

int UpgradePackageRun::finishAtEnd()
{
    if (anyFileFailed_) {
        setStatus(kUpgradeInvalidPackage);
        return 0;
    }
    if (!stepAllowed("end")) return killed();
    removeMarker();
    setStatus(kUpgradeDone);
    readBuffer_.reset();
    client_.beforeSignalDone();
    status_.event.set();
    return 1;
}

// What a cut run of this package may have left: the temporary files of its file records and of
// their checksum files (its names were proven safe by the integrity pass, so these are names no
// package may take). They go before anything is written, so that a run after a cut has their space
// back and none stays behind when this run ends early. A record after a stop or the end record is
// never carried out, so no temporary file was made for it. False when the file cannot be read back
// to its first record.
bool UpgradePackageRun::deleteFileTemporaries()
{
    std::uint64_t position = kUpgradePackageIdentLength;
    if (!skipTo(position)) return false;
    for (;;) {
        std::uint8_t head[5];
        if (!readExact(file_, head, 5)) break;
        const auto type = static_cast<UpgradeRecordType>(head[0]);
        if (type == UpgradeRecordType::end || type == UpgradeRecordType::stop) break;
        const std::uint64_t recordEnd = position + 5 + loadBe32(head + 1);
        if (type == UpgradeRecordType::installFile) {
            std::uint8_t flags = 0;
            std::string name;
            if (!readExact(file_, &flags, 1) || !readName(name)) break;
            if (isSafeVolumeName(host::Volume::flash, name)) {
                deleteIfThere(temporaryPath(volumeFilePath(kInstallVolume, name)));
                deleteIfThere(temporaryPath(volumeChecksumPath(kInstallVolume, name)));
            }
        }
        if (!skipTo(recordEnd)) break;
        position = recordEnd;
    }
    return skipTo(kUpgradePackageIdentLength);
}

int UpgradePackageRun::installPass()
{
    if (!skipTo(kUpgradePackageIdentLength)) return fail(kUpgradeInvalidPackage, "Bad package format.");
    // A cut install from here on is found at the next start and carried out again.
    if (!writeMarker()) return fail(kUpgradeNoResources, "Unable to write file.");
    if (!stepAllowed("marker")) return killed();
    if (!deleteFileTemporaries()) return fail(kUpgradeInvalidPackage, "Bad package format.");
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
            host::syncFolder(parentFolder(path));
            host::syncFolder(parentFolder(volumeChecksumPath(kInstallVolume, name)));
            if (!stepAllowed("deleted")) return killed();
            break;
        }
        case UpgradeRecordType::renameFile: {
            std::string from, to;
            if (!readName(from) || !readName(to)) return badFormat();
            if (!isSafeVolumeName(host::Volume::flash, from) || !isSafeVolumeName(host::Volume::flash, to)) return badFormat();
            client_.print(cutLine("Renaming " + from + " to " + to + " ..."));
            host::moveFile(volumeFilePath(kInstallVolume, from), volumeFilePath(kInstallVolume, to));
            host::moveFile(volumeChecksumPath(kInstallVolume, from), volumeChecksumPath(kInstallVolume, to));
            // Both names of each pair on the medium before the next record.
            for (const std::wstring& path : {volumeFilePath(kInstallVolume, from), volumeFilePath(kInstallVolume, to),
                                             volumeChecksumPath(kInstallVolume, from),
                                             volumeChecksumPath(kInstallVolume, to)})
                host::syncFolder(parentFolder(path));
            if (!stepAllowed("renamed")) return killed();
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
            // The package ends here by its own choice: what it did stays done, and it is finished,
            // unless a file of it did not go in (then it fails as at its end, its marker kept).
            if (anyFileFailed_) {
                setStatus(kUpgradeInvalidPackage);
                return 0;
            }
            if (!stepAllowed("end")) return killed();
            removeMarker();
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
    FileBytesCheck check;
    check.outputLength = loadBe32(numbers);
    std::uint32_t remaining = loadBe32(numbers + 4);
    check.byteSum = loadBe32(numbers + 8);
    check.crc = loadBe32(numbers + 12);
    const bool compressed = (flags & 1) != 0;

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

    // The target's folders inside the volume (the name was checked to stay inside it).
    createParentFolders(target);
    const std::wstring temporary = temporaryPath(target);
    deleteIfThere(temporary);
    host::File out = host::File::open(temporary, host::Access::write, host::Share::none, host::Disposition::createAlways);
    if (!out) return fail(kUpgradeNoResources, "Unable to write file.");

    bool writeFailed = false, streamEnded = false, announced = false;
    auto put = [&](const std::uint8_t* data, std::size_t n) {
        if (n == 0) return true;
        if (!check.fits(n)) return false;  // never more than the record's output length on the volume
        host::IoResult r = out.write(data, n);
        if (!r || r.bytes != n) {
            writeFailed = true;
            return false;
        }
        check.count(data, n);
        return true;
    };
    while (remaining > 0 && !check.overrun && !writeFailed) {
        std::size_t want = std::min<std::size_t>(remaining, kUpgradeBufferSize);
        host::IoResult r = file_.read(readBuffer_.get(), want);
        if (!r || r.bytes == 0) break;
        remaining -= static_cast<std::uint32_t>(r.bytes);
        if (!compressed) put(readBuffer_.get(), r.bytes);
        else inflatePiece(stream, output.get(), readBuffer_.get(), r.bytes, streamEnded, put);
        if (!announced && check.written > 0) {
            announced = true;
            if (!stepAllowed("writing")) return killed();
        }
        if (streamEnded) break;
    }
    out.close();
    const bool proven = !writeFailed && (!compressed || streamEnded) && check.proven();
    if (!proven) {
        deleteIfThere(temporary);
        anyFileFailed_ = true;
        client_.print("Decompression failure.");
        return skipTo(recordEnd) ? -1 : badFormat();
    }
    if (!stepAllowed("written")) return killed();
    if (!replaceWithProvenFile(temporary, target)) {
        deleteIfThere(temporary);
        anyFileFailed_ = true;
        client_.print("Unable to write file.");
        return skipTo(recordEnd) ? -1 : badFormat();
    }
    if (!stepAllowed("replaced")) return killed();
    const std::wstring checksum = volumeChecksumPath(kInstallVolume, name);
    createParentFolders(checksum);
    const std::wstring checksumTemporary = temporaryPath(checksum);
    deleteIfThere(checksumTemporary);
    bool checksumWritten = writeChecksumFile(checksumTemporary, check.outputLength, check.byteSum, check.crc);
    if (checksumWritten && !stepAllowed("checksum-written")) return killed();
    if (!checksumWritten || !replaceWithProvenFile(checksumTemporary, checksum)) {
        deleteIfThere(checksumTemporary);
        anyFileFailed_ = true;
        client_.print("Unable to write file.");
        return skipTo(recordEnd) ? -1 : badFormat();
    }
    client_.fileInstalled(name);
    if (!stepAllowed("installed")) return killed();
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

void setUpgradeStepHookForTest(UpgradeStepHook hook) { gUpgradeStepHook.store(hook, std::memory_order_relaxed); }

bool upgradeMarkerPresent() { return host::fileInfo(kUpgradeMarkerPath).has_value(); }

bool UpgradeMarker::names(std::string_view packageName, std::uint64_t packageLength, std::uint32_t packageEndCrc) const
{
    return host::equalNoCase(name, packageName) && length == packageLength &&
           endCrc == packageEndCrc;
}

std::uint32_t upgradeMarkerCheck(std::string_view namedLines)
{
    return crcOf(static_cast<std::uint32_t>(crc32(0, Z_NULL, 0)), namedLines.data(), namedLines.size());
}

std::optional<UpgradeMarker> readUpgradeMarker()
{
    host::File file = host::File::open(kUpgradeMarkerPath, host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    if (!file) return std::nullopt;
    // Four short lines: a marker of more than a few hundred bytes is not one.
    char text[512];
    const host::IoResult r = file.read(text, sizeof text);
    if (!r || r.bytes == sizeof text) return std::nullopt;
    std::string_view rest(text, r.bytes);
    std::string lines[4];
    std::size_t count = 0;
    std::size_t namedBytes = 0;  // the first three lines with their line ends
    while (!rest.empty() && count < 4) {
        const std::size_t end = rest.find("\r\n");
        if (end == std::string_view::npos || end == 0) return std::nullopt;
        lines[count++].assign(rest.substr(0, end));
        rest.remove_prefix(end + 2);
        if (count == 3) namedBytes = r.bytes - rest.size();
    }
    if (!rest.empty() || count < 3) return std::nullopt;
    auto number = [](const std::string& digits, std::uint64_t limit, std::uint64_t& value) {
        if (digits.empty() || digits.size() > 20) return false;
        value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
            if (value > (limit - digit) / 10) return false;
            value = value * 10 + digit;
        }
        return true;
    };
    if (count == 4) {
        std::uint64_t check = 0;
        if (!number(lines[3], UINT32_MAX, check) ||
            check != upgradeMarkerCheck(std::string_view(text, namedBytes)))
            return std::nullopt;
    } else if (!host::equalNoCase(lines[0], host::narrow(kUpgradePackageName))) {
        // Three lines alone are a marker of the programs before the check line: a package that
        // brings this program may have been cut after replacing it, and its marker still names
        // that package. Those programs wrote no other name; a marker of four lines whose first
        // line end was damaged reads as three lines with another name, and names no package.
        return std::nullopt;
    }
    UpgradeMarker marker;
    std::uint64_t crc = 0;
    if (!number(lines[1], UINT64_MAX, marker.length) || !number(lines[2], UINT32_MAX, crc)) return std::nullopt;
    marker.name = lines[0];
    marker.endCrc = static_cast<std::uint32_t>(crc);
    return marker;
}

void deleteCutInstallLeftovers()
{
    // Only the marker's own temporary file: it is made by nothing but the installer and no package
    // may take its name. Any other file whose name ends in "~" may be another's; the temporaries of
    // a cut package's files go when that package runs again (deleteFileTemporaries).
    deleteIfThere(temporaryPath(std::wstring(kUpgradeMarkerPath)));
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
    const bool installVolume = volume == host::Volume::flash;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find_first_of("\\/", start);
        std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        // "~" ends the installers' temporary names: a file or folder of that form would be
        // another file's temporary.
        if (installVolume && part.back() == '~') return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // The install marker is the installer's own file: a package never writes, moves or deletes it.
    if (installVolume && host::equalNoCase(host::widen(name), markerName())) return false;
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
    // The data on the medium before the new name can point at it.
    {
        host::File data = host::File::open(temporary, host::Access::read, host::Share::read,
                                           host::Disposition::openExisting);
        if (!data || !data.sync()) return false;
    }
    // One step: the target names the old file or the new one at every moment.
    host::setReadOnly(target, false);
    if (!host::replaceFile(temporary, target)) return false;
    // The new name on the medium before anything that relies on it.
    return host::syncFolder(parentFolder(target));
}

std::wstring parentFolder(std::wstring_view path)
{
    const std::size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring_view::npos || cut == 0) return L"\\";
    return std::wstring(path.substr(0, cut));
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
