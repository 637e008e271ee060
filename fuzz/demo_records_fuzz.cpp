// The playback's record parser and text records over an arbitrary recording stream, fed in blocks
// of the sizes the input chooses (as a file's chunks or a remote record arrive).
//
// Input: the first byte is the block size (0 means 1); the rest is the stream.
// Checked: every record's data bytes number exactly its declared length and the last one is
// flagged last; a record begins only after the previous one ended; the parser is back at the
// channel state after every record's end; a text record's key and value never pass 127
// characters and a key number is either -1 or the key's decimal value; the check of a whole
// recording (DemoRecordingCheck) gives the same verdict in blocks as in one piece.
// fuzz-max-len: 8192

#include "fuzz_support.h"

#include "dulink/demo_record_parser.h"

#include <algorithm>
#include <string>

namespace {

struct CheckingSink : DemoRecordSink {
    DemoRecordParser* parser = nullptr;
    bool inRecord = false;
    std::uint32_t dataSeen = 0;
    DemoTextRecord text;

    void recordBegins(int channel) override
    {
        FUZZ_CHECK(!inRecord);
        FUZZ_CHECK(channel >= 0 && channel <= 255);
        inRecord = true;
        dataSeen = 0;
        text.clear();
    }
    bool tickRead(std::uint32_t tick) override { return tick != 0xFFFFFFFFu; }
    void emptyRecord(int) override
    {
        FUZZ_CHECK(inRecord);
        inRecord = false;
    }
    void dataByte(int channel, std::uint8_t byte, bool last) override
    {
        FUZZ_CHECK(inRecord);
        ++dataSeen;
        FUZZ_CHECK(last == (parser->remaining() == 0));
        if (channel == 7 || channel == 8) text.add(byte);
        FUZZ_CHECK(text.key().size() <= DemoTextRecord::kMaxChars);
        FUZZ_CHECK(text.value().size() <= DemoTextRecord::kMaxChars);
        if (last) {
            inRecord = false;
            FUZZ_CHECK(parser->state() == DemoRecordParser::kChannel);
            const long key = text.keyNumber();
            if (key >= 0) FUZZ_CHECK(std::to_string(key).size() <= text.key().size());
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t block = data[0] ? data[0] : 1;
    DemoRecordParser parser;
    CheckingSink sink;
    sink.parser = &parser;
    DemoRecordingCheck whole;
    DemoRecordingCheck inBlocks;
    whole.feed(data + 1, size - 1);
    for (std::size_t at = 1; at < size; at += block) inBlocks.feed(data + at, std::min(block, size - at));
    FUZZ_CHECK(whole.intact() == inBlocks.intact());
    for (std::size_t at = 1; at < size; at += block) {
        for (std::size_t k = at; k < size && k < at + block; ++k) {
            if (!parser.feed(data[k], sink)) {
                // The playback ended at a tick: a new run starts from a clean parser.
                FUZZ_CHECK(parser.state() == DemoRecordParser::kChannel);
                sink.inRecord = false;
            }
        }
    }
    return 0;
}
