// The ARINC module link without its threads: the reader's message parser fed byte by byte, the
// version report's validity, the writer's version-request timing on the manual clock, the
// auxiliary port's FIFO, and the word bit order against the simulated module's own codec.
#include "io/arinc.h"
#include "io/arinc_word.h"
#include "sim/arinc_sim_word.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A word message of receiver 0 or 1 as the module sends it (B1 the module word's top byte).
std::vector<std::uint8_t> wordMessage(int receiver, std::uint32_t moduleWord, int checksumError = 0)
{
    const std::uint8_t b1 = static_cast<std::uint8_t>(moduleWord >> 24), b2 = static_cast<std::uint8_t>(moduleWord >> 16),
                       b3 = static_cast<std::uint8_t>(moduleWord >> 8), b4 = static_cast<std::uint8_t>(moduleWord);
    const unsigned sum = (b1 + b2 + b3 + b4 + checksumError) & 0x1F;
    return {static_cast<std::uint8_t>((receiver == 0 ? 0x40 : 0x60) | sum), b1, b2, b3, b4};
}

// A label-173 word in the module's order, with the module's parity-error flag (module bit 8).
std::uint32_t moduleWordOf(std::uint32_t arincWord, bool parityError)
{
    std::uint32_t m = sim::simArincToModule(arincWord & 0x7FFFFFFFu);
    if (parityError) m |= 1u << 8;
    return m;
}

void feed(ARINC& arinc, const std::vector<std::uint8_t>& bytes)
{
    // One byte per call: a message's state must survive from one read to the next.
    for (std::uint8_t b : bytes) arinc.receiveLinkBytes(&b, 1);
}

std::vector<std::uint8_t> readAuxiliary(ARINC& arinc)
{
    arinc.setReadTimeout(0);
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[256];
    std::uint32_t n = 0;
    do {
        EXPECT_TRUE(arinc.read(buffer, sizeof buffer, n));
        out.insert(out.end(), buffer, buffer + n);
    } while (n > 0);
    return out;
}

class ArincLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto& c : gArincBadChecksums) c = 0;
        for (auto& row : gArincStatusFlagCounts)
            for (auto& c : row) c = 0;
    }
};

TEST(ArincWord, ModuleOrderRoundTripsAndAgreesWithTheSimulatedModule)
{
    struct Case {
        unsigned label;
        std::uint32_t data;  // ARINC bits 9..29
        unsigned ssm;
    };
    const Case cases[] = {{0100, 0x12345, 3}, {0173, 0x1FFFFF, 0}, {0320, 0x0ABCD, 1},
                          {0377, 0x000001, 2}, {0001, 0x100000, 3}, {0274, 0x0F0F0F, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("label ").append(std::to_string(c.label)));
        const std::uint32_t word = sim::simArincOddParity(sim::simArincField(sim::simArincWord(c.label, c.ssm), 9, 29,
                                                                             static_cast<std::int32_t>(c.data)));
        const std::uint32_t module = arincWordToModule(word);
        EXPECT_EQ(module, sim::simArincToModule(word));
        EXPECT_EQ(module & 0xFF, c.label) << "the module carries the label number as a plain byte";
        EXPECT_EQ(arincWordFromModule(module), word);
        EXPECT_EQ(arincLabelOf(word), c.label);
        EXPECT_EQ(setArincOddParity(word), word);
        EXPECT_EQ(arincSsm(word), c.ssm);
    }
}

TEST_F(ArincLink, WordChecksumsAreCountedPerReceiverAndParityFlaggedWordsAreNotDecoded)
{
    ARINC arinc;
    const std::uint32_t word = sim::simArincField(sim::simArincWord(0173, 3), 17, 29, -100);
    const std::uint32_t good = moduleWordOf(word, false);

    feed(arinc, wordMessage(0, good));
    EXPECT_EQ(arinc.goodWordCount(0), 1u);
    EXPECT_EQ(arinc.decodedWordCount(0), 1u);
    std::uint8_t last[4];
    arinc.lastWordBytes(0, last);
    EXPECT_EQ(last[0], good >> 24);
    EXPECT_EQ(last[3], good & 0xFF);

    // A wrong checksum on receiver 2: counted there, nothing else changes.
    feed(arinc, wordMessage(1, good, 1));
    EXPECT_EQ(gArincBadChecksums[0].load(), 0u);
    EXPECT_EQ(gArincBadChecksums[1].load(), 1u);
    EXPECT_EQ(arinc.goodWordCount(1), 0u);
    EXPECT_EQ(arinc.decodedWordCount(1), 0u);

    // The module's parity-error flag: counted as received, not decoded.
    feed(arinc, wordMessage(1, moduleWordOf(word, true)));
    EXPECT_EQ(arinc.goodWordCount(1), 1u);
    EXPECT_EQ(arinc.decodedWordCount(1), 0u);
    EXPECT_EQ(gArincBadChecksums[1].load(), 1u);

    // The parser is back at the start of a message after each one, whatever the bytes carried.
    feed(arinc, wordMessage(1, good));
    EXPECT_EQ(arinc.decodedWordCount(1), 1u);
}

TEST_F(ArincLink, ALowNibbleWithoutItsHighNibbleIsDropped)
{
    ARINC arinc;
    ASSERT_TRUE(arinc.startInput());
    // Lone low nibble, a whole byte, another lone low nibble after it, and a byte whose high
    // nibble came after an ignored channel-4 byte.
    feed(arinc, {0x05, 0x13, 0x04, 0x07, 0x85, 0x1A, 0x0B});
    EXPECT_EQ(readAuxiliary(arinc), (std::vector<std::uint8_t>{0x34, 0xAB}));
    EXPECT_EQ(arinc.overflowCount(), 0u);
}

TEST_F(ArincLink, AFullAuxiliaryFifoCountsTheDroppedBytes)
{
    ARINC arinc;
    ASSERT_TRUE(arinc.startInput());
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 130; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(0x10 | ((i >> 4) & 0x0F)));
        bytes.push_back(static_cast<std::uint8_t>(i & 0x0F));
    }
    feed(arinc, bytes);
    EXPECT_EQ(arinc.receivedCount(), 130u);
    EXPECT_EQ(arinc.overflowCount(), 2u);
    const std::vector<std::uint8_t> got = readAuxiliary(arinc);
    ASSERT_EQ(got.size(), 128u);
    EXPECT_EQ(got.front(), 0);
    EXPECT_EQ(got.back(), 127);
}

TEST_F(ArincLink, StatusFlagBitsAreCountedPerByte)
{
    ARINC arinc;
    feed(arinc, {0xE1, 0x81, 0x80, 0xE2, 0x55, 0xE3, 0x01, 0xFF, 0xE1, 0x01, 0x00});
    EXPECT_EQ(gArincStatusFlagCounts[0][0].load(), 2u);
    EXPECT_EQ(gArincStatusFlagCounts[0][7].load(), 1u);
    EXPECT_EQ(gArincStatusFlagCounts[1][7].load(), 1u);
    for (int n = 1; n < 7; ++n) {
        EXPECT_EQ(gArincStatusFlagCounts[0][n].load(), 0u);
        EXPECT_EQ(gArincStatusFlagCounts[1][n].load(), 0u);
    }
}

TEST(ArincAuxiliaryPort, OneReaderOneWriterAndStoppingTheInputClearsItsMonitoring)
{
    ARINC arinc;
    EXPECT_TRUE(arinc.startInput());
    EXPECT_FALSE(arinc.startInput());
    EXPECT_EQ(arinc.readTimeout(), 1000u);
    arinc.dataTimeoutMs = 5000;
    arinc.lastDataTick = 1234;
    EXPECT_TRUE(arinc.stopInput());
    EXPECT_EQ(arinc.dataTimeoutMs.load(), 0u);
    EXPECT_EQ(arinc.lastDataTick.load(), 0u);
    EXPECT_TRUE(arinc.startInput());
    EXPECT_TRUE(arinc.startOutput());
    EXPECT_FALSE(arinc.startOutput());
    EXPECT_TRUE(arinc.stopOutput());
    EXPECT_TRUE(arinc.startOutput());

    // No module bound: writes fail and send nothing.
    const std::uint8_t data[2] = {0x12, 0x34};
    std::uint32_t written = 99;
    EXPECT_FALSE(arinc.write(data, 2, written));
    EXPECT_EQ(written, 0u);
}

// ---- the version report ----

struct VersionCase {
    const char* name;
    std::uint16_t version;
    std::uint8_t month, day, century, year;  // BCD as sent
    bool valid;
};

std::string versionCaseName(const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; }

class ArincVersionReport : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ArincVersionReport, IsKnownOnlyWhenEveryFieldIsInRange)
{
    const VersionCase& c = GetParam();
    ARINC arinc;
    feed(arinc, {0xE0, static_cast<std::uint8_t>(c.version >> 8), static_cast<std::uint8_t>(c.version & 0xFF), c.month,
                 c.day, c.century, c.year});
    std::uint16_t version = 0;
    char date[16] = {};
    EXPECT_EQ(arinc.getVersion(version), c.valid);
    EXPECT_EQ(arinc.formatDate(date, sizeof date), c.valid);
    if (c.valid) {
        EXPECT_EQ(version, c.version);
        const unsigned y = (c.century >> 4) * 1000 + (c.century & 15) * 100 + (c.year >> 4) * 10 + (c.year & 15);
        char want[16];
        std::snprintf(want, sizeof want, "%u-%02u-%02u", y, (c.month >> 4) * 10 + (c.month & 15),
                      (c.day >> 4) * 10 + (c.day & 15));
        EXPECT_STREQ(date, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ArincVersionReport,
                         ::testing::Values(VersionCase{"Valid", 0x0115, 0x09, 0x14, 0x20, 0x11, true},
                                           VersionCase{"FirstYear2003", 21, 0x01, 0x01, 0x20, 0x03, true},
                                           VersionCase{"LastYear2100", 21, 0x12, 0x31, 0x21, 0x00, true},
                                           VersionCase{"VersionZero", 0, 0x09, 0x14, 0x20, 0x11, false},
                                           VersionCase{"Year2002", 21, 0x09, 0x14, 0x20, 0x02, false},
                                           VersionCase{"Year2101", 21, 0x09, 0x14, 0x21, 0x01, false},
                                           VersionCase{"MonthZero", 21, 0x00, 0x14, 0x20, 0x11, false},
                                           VersionCase{"Month13", 21, 0x13, 0x14, 0x20, 0x11, false},
                                           VersionCase{"DayZero", 21, 0x09, 0x00, 0x20, 0x11, false},
                                           VersionCase{"Day32", 21, 0x09, 0x32, 0x20, 0x11, false}),
                         versionCaseName);

TEST(ArincVersionReport, AnInvalidReportClearsAVersionKnownBefore)
{
    ARINC arinc;
    feed(arinc, {0xE0, 0x00, 0x15, 0x09, 0x14, 0x20, 0x11});
    std::uint16_t version = 0;
    ASSERT_TRUE(arinc.getVersion(version));
    feed(arinc, {0xE0, 0x00, 0x15, 0x13, 0x14, 0x20, 0x11});
    EXPECT_FALSE(arinc.getVersion(version));
}

TEST(ArincVersionRequests, EveryTwoSecondsUntilValidThenAgainAfterFiveSecondsOfSilence)
{
    host::ManualClock clock(100000);
    ARINC arinc;
    std::vector<std::uint32_t> requests;  // ms after the start
    const host::Tick start = clock.now();
    auto runFor = [&](std::uint32_t ms) {
        for (std::uint32_t t = 0; t < ms; t += 10) {
            if (arinc.requestVersionIfDue(clock.now())) requests.push_back(host::ageMs(clock.now(), start));
            clock.advance(10);
        }
    };
    runFor(7000);
    EXPECT_EQ(requests, (std::vector<std::uint32_t>{0, 2000, 4000, 6000}));

    // An invalid report changes nothing.
    feed(arinc, {0xE0, 0x00, 0x00, 0x09, 0x14, 0x20, 0x11});
    requests.clear();
    runFor(1010);
    EXPECT_EQ(requests, (std::vector<std::uint32_t>{8000}));

    // A valid report at 8010: no request while the module talks; the next after 5000 ms of
    // silence, then every 2000 ms.
    feed(arinc, {0xE0, 0x00, 0x15, 0x09, 0x14, 0x20, 0x11});
    requests.clear();
    runFor(8000);
    EXPECT_EQ(requests, (std::vector<std::uint32_t>{13010, 15010}));

    // Any byte of the auxiliary channel (at 16010) counts as the module talking.
    requests.clear();
    feed(arinc, {0x13, 0x04});
    runFor(4990);
    EXPECT_TRUE(requests.empty());
    runFor(20);
    EXPECT_EQ(requests, (std::vector<std::uint32_t>{21010}));
}

}  // namespace
