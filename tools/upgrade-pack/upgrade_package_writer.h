#pragma once
// Writes upgrade packages ("VUpgrade.dat"): the identification string, records, and the end
// record with the CRC-32 of everything before it. Written on its own from the format, apart from
// the installer's reader, so that tests check one against the other. Tests also use it to make
// damaged packages (wrong lengths, wrong CRCs, raw records).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace upgrade_pack {

using Bytes = std::vector<std::uint8_t>;

// The standard CRC-32 (reflected, polynomial 0xEDB88320), continued from crc.
std::uint32_t crc32Of(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0);
// The 32-bit sum of the bytes.
std::uint32_t byteSumOf(const Bytes& data);
// One zlib stream of data (best compression).
Bytes zlibCompress(const Bytes& data);

// A file record's numbers; each left empty is computed from the file.
struct FileRecordOverrides {
    std::optional<std::uint32_t> outputLength;
    std::optional<std::uint32_t> byteSum;
    std::optional<std::uint32_t> crc32;
    std::optional<Bytes> storedData;  // the data bytes as stored (a damaged stream, a bomb)
};

class UpgradePackageWriter {
public:
    UpgradePackageWriter();

    void addFile(std::string_view name, const Bytes& contents, bool compressed, const FileRecordOverrides& overrides = {});
    void addDelete(std::string_view name);
    void addRename(std::string_view from, std::string_view to);
    void addMessage(std::string_view text);
    void addRun(std::string_view name);
    void addStop();
    void addRebootCoprocessor(const Bytes& payload = {});
    // Any record, with its length field as given (default: the payload's size).
    void addRaw(std::uint8_t type, const Bytes& payload, std::optional<std::uint32_t> lengthField = std::nullopt);
    // The end record; crcOverride replaces the right CRC.
    void addEnd(std::optional<std::uint32_t> crcOverride = std::nullopt);

    // The CRC-32 of everything written so far.
    std::uint32_t crcSoFar() const;
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// Writes bytes to a host file; false when it cannot.
bool writeBytesToFile(const std::string& hostPath, const Bytes& bytes);

}  // namespace upgrade_pack
