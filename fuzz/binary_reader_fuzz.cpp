// The binary reader over arbitrary file bytes: a file reader on the input file, nested blocks
// and inflated blocks, driven by a list of operations, each checked against a model that knows
// which bytes every reader must deliver (inflation checked with zlib's streaming interface).
//
// Input: byte 0 the number of operations N, then N pairs [operation, parameter], then the file.
// Operations (on the reader on top of a stack, the file reader at the bottom):
//   0 read parameter bytes      1 read a 16- or 32-bit number      2 read a block and push it
//   3 inflate the top block     4 pop the top block                5 seek the file to parameter
// Checked: a read succeeds exactly when the bytes are there and returns them; a failed read
// consumes nothing; a block holds exactly the bytes its length names; a failed length or block
// leaves no reader; inflate succeeds exactly when the model inflates the block to its size word,
// and a refused one leaves the block as it was.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "base/persist/binary_reader.h"

#include "host/file.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Level {
    std::unique_ptr<BinaryReader> owned;  // null for the file reader
    BinaryReader* reader;
    std::vector<std::uint8_t> bytes;      // what the reader serves from its start
    std::size_t pos = 0;
    bool file = false;
};

// What inflate must produce: the size word, then a zlib stream inflating to exactly that size.
bool modelInflate(const std::vector<std::uint8_t>& block, std::vector<std::uint8_t>& out)
{
    if (block.size() < 4) return false;
    std::int32_t size = 0;
    std::memcpy(&size, block.data(), 4);
    if (size < 0 || size >= BinaryReader::kMaxBlock) return false;
    out.assign(static_cast<std::size_t>(size) + 1, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(block.data() + 4);
    z.avail_in = static_cast<uInt>(block.size() - 4);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(size > 0 ? size : 1);
    const int rc = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != static_cast<uLong>(size)) return false;
    out.resize(static_cast<std::size_t>(size));
    return true;
}

void checkRead(Level& top, std::size_t n)
{
    std::vector<std::uint8_t> got(n + 1, 0xA5);
    const std::int64_t position = top.reader->position();
    const bool ok = top.reader->read(got.data(), n);
    const bool there = n == 0 || top.pos + n <= top.bytes.size();  // nothing is always there
    FUZZ_CHECK(ok == there);
    if (!ok) {
        FUZZ_CHECK(top.reader->position() == position);
        return;
    }
    FUZZ_CHECK(n == 0 || std::memcmp(got.data(), top.bytes.data() + top.pos, n) == 0);
    FUZZ_CHECK(got[n] == 0xA5);
    FUZZ_CHECK(top.reader->position() == position + static_cast<std::int64_t>(n));
    top.pos += n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::unitRoot();
    fuzz::Input in(data, size);
    const std::size_t count = in.byte();
    const auto ops = in.bytes(2 * count);
    const auto rest = in.rest();
    fuzz::putFlashFile("Binary.dat", rest);
    host::File file = host::File::open(L"\\FlashFX Disk\\Binary.dat", host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    FUZZ_CHECK(static_cast<bool>(file));

    BinaryReader fileReader(&file, 64);
    std::vector<Level> stack;
    stack.push_back(Level{nullptr, &fileReader, std::vector<std::uint8_t>(rest.begin(), rest.end()), 0, true});

    for (std::size_t i = 0; i + 1 < ops.size(); i += 2) {
        const std::uint8_t op = ops[i] % 6;
        const std::uint8_t parameter = ops[i + 1];
        Level& top = stack.back();
        switch (op) {
        case 0: checkRead(top, parameter); break;
        case 1: {
            const std::size_t before = top.pos;
            if (parameter & 1) {
                std::uint16_t v = 0;
                const bool ok = top.reader->readUInt16(&v);
                FUZZ_CHECK(ok == (before + 2 <= top.bytes.size()));
                if (ok) {
                    FUZZ_CHECK(std::memcmp(&v, top.bytes.data() + before, 2) == 0);
                    top.pos += 2;
                }
            } else {
                std::int32_t v = 0;
                const bool ok = top.reader->readInt32(&v);
                FUZZ_CHECK(ok == (before + 4 <= top.bytes.size()));
                if (ok) {
                    FUZZ_CHECK(std::memcmp(&v, top.bytes.data() + before, 4) == 0);
                    top.pos += 4;
                }
            }
            break;
        }
        case 2: {
            if (stack.size() >= 5) break;
            std::unique_ptr<BinaryReader> block;
            const bool lengthThere = top.pos + 4 <= top.bytes.size();
            std::int32_t length = 0;
            if (lengthThere) std::memcpy(&length, top.bytes.data() + top.pos, 4);
            const bool ok = top.reader->readBlock(block);
            if (!lengthThere) {
                FUZZ_CHECK(!ok && !block);
                break;
            }
            top.pos += 4;
            const bool fits = length >= 0 && length < BinaryReader::kMaxBlock &&
                              top.pos + static_cast<std::size_t>(length) <= top.bytes.size();
            FUZZ_CHECK(ok == fits);
            if (!ok) {
                FUZZ_CHECK(!block);
                FUZZ_CHECK(top.reader->position() == static_cast<std::int64_t>(top.pos));
                break;
            }
            FUZZ_CHECK(block && block->available() == static_cast<std::size_t>(length) && block->position() == 0);
            Level level{std::move(block), nullptr,
                        std::vector<std::uint8_t>(top.bytes.begin() + static_cast<std::ptrdiff_t>(top.pos),
                                                  top.bytes.begin() + static_cast<std::ptrdiff_t>(top.pos) + length),
                        0, false};
            top.pos += static_cast<std::size_t>(length);
            level.reader = level.owned.get();
            stack.push_back(std::move(level));
            break;
        }
        case 3: {
            const std::int64_t position = top.reader->position();
            const std::size_t available = top.reader->available();
            std::vector<std::uint8_t> inflated;
            const bool expect = !top.file && top.pos == 0 && modelInflate(top.bytes, inflated);
            const int rc = top.reader->inflate();
            FUZZ_CHECK(rc == BinaryReader::kOk || rc == BinaryReader::kBadData || rc == BinaryReader::kNoMemory);
            if (rc == BinaryReader::kNoMemory) break;
            FUZZ_CHECK((rc == BinaryReader::kOk) == expect);
            if (rc != BinaryReader::kOk) {
                FUZZ_CHECK(top.reader->position() == position && top.reader->available() == available);
                break;
            }
            FUZZ_CHECK(top.reader->position() == 0 && top.reader->available() == inflated.size());
            top.bytes = std::move(inflated);
            top.pos = 0;
            break;
        }
        case 4:
            if (stack.size() > 1) stack.pop_back();
            break;
        case 5: {
            Level& bottom = stack.front();
            const bool ok = bottom.reader->seek(parameter);
            FUZZ_CHECK(ok && bottom.reader->position() == parameter && bottom.reader->available() == 0);
            bottom.pos = parameter;
            // A memory reader cannot seek and keeps what it has.
            if (stack.size() > 1) {
                const std::int64_t position = top.reader->position();
                const std::size_t available = top.reader->available();
                FUZZ_CHECK(!top.reader->seek(0));
                FUZZ_CHECK(top.reader->position() == position && top.reader->available() == available);
            }
            break;
        }
        default: break;
        }
    }
    return 0;
}
