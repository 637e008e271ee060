// The checked file set's reading side (the trailer sums every settings and state file is checked
// with) over arbitrary file bytes. Input: byte 0 the line buffer size (1 to 256), bytes 1-8 the two
// files' UPDATE counters, the rest the file.
// Checked: the newer counter's file ranks first (with wrap); readLine never writes past its
// buffer, ends each text with a NUL, stops only after a LF, a full buffer or the file's end, and
// delivers the bytes it consumed less the NULs; the running count, byte sum and CRC-32 cover
// exactly the bytes consumed; at the end it returns false and leaves the buffer as it was; rewind
// reads the same again.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "base/persist/checked_file_set.h"
#include "base/persist/shared_file_buffer.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t* const kNames[2] = {L"\\FlashFX Disk\\Check.dat", L"\\FlashFX Disk\\Check.bak"};

void checkSums(const CheckedFileSet& files, const std::vector<std::uint8_t>& file)
{
    const std::uint32_t count = files.byteCount();
    FUZZ_CHECK(count <= file.size());
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < count; ++i) sum += file[i];
    FUZZ_CHECK(files.byteSum() == sum);
    const auto crc = static_cast<std::uint32_t>(::crc32(0, count ? file.data() : nullptr, count));
    FUZZ_CHECK(files.crc() == crc);
}

// Reads the open file to its end and returns the text delivered.
std::string readAll(CheckedFileSet& files, std::size_t lineSize, const std::vector<std::uint8_t>& file)
{
    std::string text;
    for (;;) {
        std::vector<char> line(lineSize, '\x7F');  // exactly lineSize: AddressSanitizer sees an overrun
        const bool ended = !files.ok();
        const std::uint32_t from = files.byteCount();
        const bool got = files.readLine(line.data(), line.size());
        if (ended) {
            FUZZ_CHECK(!got);
            for (char c : line) FUZZ_CHECK(c == '\x7F');
            return text;
        }
        FUZZ_CHECK(got);
        checkSums(files, file);
        const void* nul = std::memchr(line.data(), '\0', line.size());
        FUZZ_CHECK(nul != nullptr);
        const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nul) - line.data());
        FUZZ_CHECK(n <= lineSize - 1);
        const std::uint32_t to = files.byteCount();
        std::string consumed;
        for (std::uint32_t i = from; i < to; ++i)
            if (file[i] != 0) consumed.push_back(static_cast<char>(file[i]));
        FUZZ_CHECK(consumed == std::string(line.data(), n));
        if (lineSize == 1) {
            FUZZ_CHECK(n == 0 && to == from);
            return text;  // an empty text, nothing read: it would never end
        }
        if (files.ok()) {
            FUZZ_CHECK(to > from && (file[to - 1] == '\n' || n == lineSize - 1));
        } else {
            FUZZ_CHECK(to == file.size());  // only the file's end stops the set
        }
        text += consumed;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SharedFileBuffer buffer;
    fuzz::unitRoot();
    fuzz::Input in(data, size);
    const std::size_t lineSize = 1 + in.byte();
    std::uint32_t counters[2] = {in.u32(), in.u32()};
    const auto rest = in.rest();
    const std::vector<std::uint8_t> file(rest.begin(), rest.end());
    fuzz::putFlashFile("Check.dat", rest);
    fuzz::putFlashFile("Check.bak", {});

    CheckedFileSet files(&buffer, 2, kNames, counters);
    files.sortByUpdate();
    const int newest = files.fileAtRank(0);
    FUZZ_CHECK((newest == 0 || newest == 1) && files.fileAtRank(1) == 1 - newest);
    // The second file is newer when its counter lies ahead of the first's by less than half the
    // range; equal counters keep file order.
    const std::uint32_t ahead = counters[1] - counters[0];
    FUZZ_CHECK(newest == ((ahead != 0 && ahead < 0x7FFFFFFFu) ? 1 : 0));

    // Read Check.dat, whichever rank it has.
    const int rank = files.fileAtRank(0) == 0 ? 0 : 1;
    FUZZ_CHECK(files.openRead(rank));
    const std::string first = readAll(files, lineSize, file);
    std::string expected;
    for (std::uint8_t b : file)
        if (b != 0) expected.push_back(static_cast<char>(b));
    if (lineSize > 1) FUZZ_CHECK(first == expected);
    files.close();

    FUZZ_CHECK(files.openRead(rank));
    if (lineSize > 1) {
        std::vector<char> line(lineSize);
        files.readLine(line.data(), line.size());
        files.rewind();
        FUZZ_CHECK(files.ok() && files.byteCount() == 0);
        FUZZ_CHECK(readAll(files, lineSize, file) == expected);
    }
    files.close();
    FUZZ_CHECK(!files.isOpen());
    return 0;
}
