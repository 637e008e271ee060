// The multiplexer's receive side (SerialMux::demultiplex) and the key panel's byte translation
// (panelByteToEvent) over arbitrary link bytes, against a model of the link format written here:
// channel in bits 7-5; channel 0 one 5-bit value a byte; other channels a high nibble (bit 4 set)
// then a low nibble; a low nibble without its high one is dropped; each channel's ring keeps 128
// bytes and counts the rest as overflow.
//
// Input: byte 0 the channel count (1 to 8); then runs of [length, link bytes]; after each run
// every channel is read empty and compared with the model. Channel 0's values go through
// panelByteToEvent, whose events must lie in 0..18.
// fuzz-max-len: 2048

#include "fuzz_support.h"

#include "io/key_panel.h"
#include "io/mux_channel_port.h"
#include "io/serial_mux.h"

#include <array>
#include <deque>
#include <vector>

namespace {

struct ChannelModel {
    bool pending = false;
    std::uint8_t high = 0;
    std::deque<std::uint8_t> held;
    std::uint32_t received = 0;
    std::uint32_t overflow = 0;

    void put(std::uint8_t v)
    {
        ++received;
        if (held.size() >= 128) {
            ++overflow;
            return;
        }
        held.push_back(v);
    }
};

void checkPanelTable()
{
    static bool checked = false;
    if (checked) return;
    checked = true;
    std::array<bool, 19> seen{};
    for (int b = 0; b < 256; ++b) {
        const int event = panelByteToEvent(static_cast<std::uint8_t>(b));
        FUZZ_CHECK(event >= 0 && event <= 18);
        if (b == 0 || b >= 19) {
            FUZZ_CHECK(event == 18);
        } else {
            FUZZ_CHECK(event != 18 && !seen[static_cast<std::size_t>(event)]);  // one byte per event
            seen[static_cast<std::size_t>(event)] = true;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkPanelTable();
    fuzz::Input in(data, size);
    const std::uint32_t channels = 1 + in.byte() % 8;
    SerialMux mux(channels);
    FUZZ_CHECK(mux.channelCount() == channels);
    std::vector<ChannelModel> model(channels);
    for (std::uint32_t c = 0; c < channels; ++c) mux.setChannelReadTimeout(c, 0);

    while (!in.empty()) {
        const auto run = in.bytes(in.byte());
        mux.demultiplex(run.data(), static_cast<std::uint32_t>(run.size()));
        for (std::uint8_t b : run) {
            const std::uint32_t c = b >> 5;
            if (c >= channels) continue;
            ChannelModel& m = model[c];
            if (c == 0) {
                m.put(b & 0x1F);
            } else if (b & 0x10) {
                m.pending = true;
                m.high = static_cast<std::uint8_t>(b << 4);
            } else if (m.pending) {
                m.pending = false;
                m.put(static_cast<std::uint8_t>(m.high | (b & 0x0F)));
            }
        }
        for (std::uint32_t c = 0; c < channels; ++c) {
            ChannelModel& m = model[c];
            std::uint8_t buffer[200];
            std::uint32_t count = 0;
            FUZZ_CHECK(mux.readChannel(c, buffer, sizeof buffer, count));
            FUZZ_CHECK(count == m.held.size());
            for (std::uint32_t i = 0; i < count; ++i) {
                FUZZ_CHECK(buffer[i] == m.held[i]);
                if (c == 0) {
                    const int event = panelByteToEvent(buffer[i]);
                    FUZZ_CHECK(event >= 0 && event <= 18);
                }
            }
            m.held.clear();
            FUZZ_CHECK(mux.channelReceivedCount(c) == m.received);
            FUZZ_CHECK(mux.channelOverflowCount(c) == m.overflow);
        }
    }
    // Channels past the count do not exist.
    std::uint8_t b = 0;
    std::uint32_t count = 0;
    FUZZ_CHECK(!mux.readChannel(channels, &b, 1, count) && count == 0);
    FUZZ_CHECK(mux.channelPort(channels) == nullptr);
    return 0;
}
