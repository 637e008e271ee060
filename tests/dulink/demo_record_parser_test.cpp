// Reading the recorded stream: the record parser fed in every block size, the text records with
// their key and value limits, the playback's rules for settings and state records, and the record
// timing (59999 ms apart played so, 60000 ms ending the playback, a tick running backwards, a
// playback more than 5000 ms late starting again from now).
#include "dulink/demo_record_parser.h"

#include "settings/autopilot_state.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes record(int channel, std::uint32_t tick, const std::string& data)
{
    Bytes b = {static_cast<std::uint8_t>(channel)};
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(tick >> s));
    const auto n = static_cast<std::uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(n >> s));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

struct Collected : DemoRecordSink {
    std::vector<std::string> events;
    std::uint32_t endAtTick = 0;
    std::string data;
    void recordBegins(int channel) override { events.push_back(std::string("ch").append(std::to_string(channel))); }
    bool tickRead(std::uint32_t tick) override
    {
        events.push_back(std::string("t").append(std::to_string(tick)));
        return tick != endAtTick;
    }
    void emptyRecord(int) override { events.push_back("empty"); }
    void dataByte(int, std::uint8_t byte, bool last) override
    {
        data.push_back(static_cast<char>(byte));
        if (last) {
            events.push_back("d" + data);
            data.clear();
        }
    }
};

TEST(DemoRecordParser, RecordsInEveryBlockSize)
{
    Bytes stream = record(3, 258, "$G");
    const Bytes empty = record(8, 300, "");
    const Bytes third = record(103, 0x01020304, "xyz");
    stream.insert(stream.end(), empty.begin(), empty.end());
    stream.insert(stream.end(), third.begin(), third.end());
    // The worked example: channel 3, tick 258, 2 data bytes.
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 9), (Bytes{3, 0, 0, 1, 2, 0, 0, 0, 2}));
    const std::vector<std::string> expected = {"ch3", "t258", "d$G", "ch8", "t300", "empty", "ch103",
                                               "t16909060", "dxyz"};
    for (std::size_t block = 1; block <= stream.size(); ++block) {
        DemoRecordParser parser;
        Collected sink;
        for (std::size_t i = 0; i < stream.size(); i += block)
            for (std::size_t k = i; k < std::min(stream.size(), i + block); ++k) ASSERT_TRUE(parser.feed(stream[k], sink));
        EXPECT_EQ(sink.events, expected) << block;
        EXPECT_EQ(parser.state(), DemoRecordParser::kChannel);
    }
}

TEST(DemoRecordingCheck, WhatIsARecording)
{
    auto record = [](int channel, std::uint32_t length, const std::string& data) {
        std::string b(1, static_cast<char>(channel));
        b += std::string("\0\0\x03\xE8", 4);
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>(length >> s));
        return b + data;
    };
    const std::string good = record(7, 5, "875=3") + record(8, 6, "4=7000") + record(1, 0, "") + record(103, 2, "AB");
    const struct {
        const char* what;
        std::string bytes;
        bool intact;
    } cases[] = {
        {"settings, state, an empty record and servo bytes", good, true},
        {"the last record cut short", good + record(1, 10, "ABC"), true},
        {"the last header cut short", good + std::string("\x01\0\0", 3), true},
        {"a header alone", std::string("\x07\0\0\0", 4), false},
        {"an unknown channel", good + record(21, 2, "AB"), false},
        {"channel 0", record(0, 2, "AB"), false},
        {"a length no record has", record(1, 262136, "AB"), false},
        {"the longest record allowed, cut", record(1, 262135, "AB"), false},
        {"text", std::string("list Start\r\nitem Fuel\r\n"), false},
    };
    for (const auto& c : cases) {
        // In one block and byte by byte.
        for (std::size_t block : {c.bytes.size(), std::size_t{1}}) {
            DemoRecordingCheck check;
            for (std::size_t at = 0; at < c.bytes.size(); at += block)
                check.feed(reinterpret_cast<const std::uint8_t*>(c.bytes.data()) + at,
                           std::min(block, c.bytes.size() - at));
            EXPECT_EQ(check.intact(), c.intact) << c.what << ", blocks of " << block;
        }
    }
}

TEST(DemoRecordParser, SinkEndsThePlaybackAtATick)
{
    DemoRecordParser parser;
    Collected sink;
    sink.endAtTick = 5;
    const Bytes stream = record(1, 5, "ab");
    bool going = true;
    std::size_t i = 0;
    for (; i < stream.size() && going; ++i) going = parser.feed(stream[i], sink);
    EXPECT_FALSE(going);
    EXPECT_EQ(i, 5u);  // at the last tick byte
    EXPECT_EQ(parser.state(), DemoRecordParser::kChannel);
}

TEST(DemoTextRecord, KeyAndValueAreCutAt127Characters)
{
    struct Case {
        std::string text;
        bool complete;
        std::string key;
        std::size_t valueLength;
        long number;
    };
    const Case cases[] = {
        {"875=6", true, "875", 1, 875},
        {"8=a=b", true, "8", 3, 8},
        {"noequals", false, "noequals", 0, -1},
        {"=x", true, "", 1, -1},
        {"12=" + std::string(200, 'v'), true, "12", 127, 12},
        {std::string(130, '1') + "=x", true, std::string(127, '1'), 1, -1},
    };
    for (const Case& c : cases) {
        DemoTextRecord r;
        r.clear();
        for (char ch : c.text) r.add(static_cast<std::uint8_t>(ch));
        EXPECT_EQ(r.complete(), c.complete) << c.text;
        EXPECT_EQ(r.key(), c.key) << c.text;
        EXPECT_EQ(r.value().size(), c.valueLength) << c.text;
        EXPECT_EQ(r.keyNumber(), c.number) << c.text;
    }
}

TEST(DemoTextRecord, AKeyWithASignIsNoKeyNumber)
{
    // "-7" would otherwise read as 4294967289 and land on some other setting.
    for (const char* text : {"-7=1", "+7=1", " -7=1", "-0=1"}) {
        DemoTextRecord r;
        r.clear();
        for (const char* c = text; *c; ++c) r.add(static_cast<std::uint8_t>(*c));
        EXPECT_EQ(r.keyNumber(), -1) << text;
    }
    DemoTextRecord plain;
    plain.clear();
    for (const char* c = " 7=1"; *c; ++c) plain.add(static_cast<std::uint8_t>(*c));
    EXPECT_EQ(plain.keyNumber(), 7);
}

class DemoTextRules : public UnitRootFixture {
protected:
    std::unique_ptr<StateSaver> saver;
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        saver = std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
        gStateSaver = saver.get();
    }
    void TearDown() override
    {
        gStateSaver = nullptr;
        saver.reset();
        gLateralApMode.store(0);
        UnitRootFixture::TearDown();
    }
    static DemoTextRecord text(const std::string& s)
    {
        DemoTextRecord r;
        r.clear();
        for (char c : s) r.add(static_cast<std::uint8_t>(c));
        return r;
    }
};

TEST_F(DemoTextRules, SettingsTheUnitKeepsAreNotApplied)
{
    for (const char* kept : {"387=5", "465=1", "974=1"}) {
        DemoPassState pass;
        EXPECT_FALSE(applyDemoTextRecord(7, text(kept), pass)) << kept;
        EXPECT_FALSE(pass.settingsApplied) << kept;
    }
    DemoPassState pass;
    EXPECT_TRUE(applyDemoTextRecord(7, text("875=3"), pass));
    EXPECT_TRUE(pass.settingsApplied);
    EXPECT_FALSE(applyDemoTextRecord(7, text("875"), pass));  // no "="
}

TEST_F(DemoTextRules, StateRecords)
{
    // Key 25 applied and noted.
    DemoPassState pass;
    EXPECT_TRUE(applyDemoTextRecord(8, text("25=1"), pass));
    EXPECT_EQ(gLateralApMode.load(), 1);
    EXPECT_TRUE(pass.key25Seen);
    // Key 2 after 25: the source value is not converted, the lateral mode stays.
    EXPECT_TRUE(applyDemoTextRecord(8, text("2=1"), pass));
    EXPECT_EQ(gLateralApMode.load(), 1);
    // Key 2 in an older recording (no 25): 1 means GPS1 with the lateral mode on, others clear it.
    DemoPassState old;
    gLateralApMode.store(0);
    EXPECT_TRUE(applyDemoTextRecord(8, text("2=1"), old));
    EXPECT_EQ(gLateralApMode.load(), 1);
    EXPECT_TRUE(applyDemoTextRecord(8, text("2=0"), old));
    EXPECT_EQ(gLateralApMode.load(), 0);
    // 18 is never applied.
    EXPECT_FALSE(applyDemoTextRecord(8, text("18=3"), old));
    // 31: the target altitude follows the selected one.
    gSelectedAltitude.store(6500);
    gTargetAltitude.store(0);
    EXPECT_TRUE(applyDemoTextRecord(8, text("31=900"), old));
    EXPECT_EQ(gTargetAltitude.load(), 6500);
    // Other channels are not text.
    EXPECT_FALSE(applyDemoTextRecord(3, text("25=0"), old));
}

TEST(DemoPlaybackTiming, GapsEndsAndCatchingUp)
{
    DemoPlaybackTiming t;
    t.reset();
    const std::uint32_t now = 100000;
    // The first record plays at once; equal ticks too.
    EXPECT_EQ(t.next(1000, now), DemoPlaybackTiming::kPlayNow);
    EXPECT_EQ(t.next(1000, now), DemoPlaybackTiming::kPlayNow);
    // 59999 ms later: due then, watchdog gap + 15000.
    EXPECT_EQ(t.next(60999, now), DemoPlaybackTiming::kWaitUntilDue);
    EXPECT_EQ(t.due(), now + 59999);
    EXPECT_EQ(t.watchdogMs(), 59999u + 15000u);
    // The next gap accumulates on the due time, not on now.
    EXPECT_EQ(t.next(61999, now + 59999 + 300), DemoPlaybackTiming::kWaitUntilDue);
    EXPECT_EQ(t.due(), now + 59999 + 1000);
    // 60000 ms apart ends the playback.
    DemoPlaybackTiming u;
    u.reset();
    u.next(1000, now);
    EXPECT_EQ(u.next(61000, now), DemoPlaybackTiming::kEnd);
    // A tick running backwards ends it.
    DemoPlaybackTiming v;
    v.reset();
    v.next(5000, now);
    EXPECT_EQ(v.next(4999, now), DemoPlaybackTiming::kEnd);
    // More than 5000 ms late: due starts again from now.
    DemoPlaybackTiming w;
    w.reset();
    w.next(1000, now);
    EXPECT_EQ(w.next(2000, now), DemoPlaybackTiming::kWaitUntilDue);
    EXPECT_EQ(w.next(3000, now + 9000), DemoPlaybackTiming::kPlayNow);  // due now + 2000, 7000 late
    EXPECT_EQ(w.due(), now + 9000);
    EXPECT_EQ(w.next(3100, now + 9000), DemoPlaybackTiming::kWaitUntilDue);
    EXPECT_EQ(w.due(), now + 9100);
    // 5000 ms late or less keeps the due time.
    DemoPlaybackTiming x;
    x.reset();
    x.next(1000, now);
    x.next(2000, now);
    EXPECT_EQ(x.next(3000, now + 7000), DemoPlaybackTiming::kPlayNow);  // due now + 2000, exactly 5000 late
    EXPECT_EQ(x.due(), now + 2000);
}

}  // namespace
