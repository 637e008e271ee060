#pragma once
// Test helpers for the display-unit link: builders of numbered sets in the record layouts the link
// recognises when its own sets come back (so that a test can feed a set without building its
// source), and a ring of
// links driven turn by turn on the manual clock, each unit's written frames fed to the next unit's
// reader unless its hop is cut.

#include "dulink/du_link.h"
#include "dulink/link_frame.h"
#include "settings/ahrs_settings.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/settings_store.h"
#include "settings/setup_tree.h"
#include "support/recording_port.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace linktest {

using Bytes = std::vector<std::uint8_t>;

inline void putBe16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

inline Bytes header(std::uint8_t source, std::uint8_t type) { return {source, 0xFF, 10, type}; }

// A link with a configured ID; the setting goes back to 0 afterwards.
inline std::unique_ptr<DULink> makeLink(int id)
{
    gInterDisplayLinkId.store(id);
    auto link = std::make_unique<DULink>();
    gInterDisplayLinkId.store(0);
    return link;
}

// A settings store whose integer items (0..100000) carry the given keys, in force as gSettingsStore
// while the helper lives: the link queues only keys of registered items. Nothing is read or
// written on disk.
struct LinkSettingItems {
    explicit LinkSettingItems(const std::vector<SettingKey>& keys)
        : values(keys.size()), store(L"\\LinkTest\\Settings.dat", L"\\LinkTest\\Settings.bak")
    {
        for (std::size_t i = 0; i < keys.size(); ++i) list.add(new IntegerItem(keys[i], L"Item", 0, 100000, 0, &values[i]));
        store.addItemList(&list);
        previous = gSettingsStore;
        gSettingsStore = &store;
    }
    // Keys first .. first + n - 1.
    static std::vector<SettingKey> range(SettingKey first, std::size_t n)
    {
        std::vector<SettingKey> keys;
        for (std::size_t i = 0; i < n; ++i) keys.push_back(first + static_cast<SettingKey>(i));
        return keys;
    }
    ~LinkSettingItems() { gSettingsStore = previous; }
    void set(std::size_t i, int value) { static_cast<IntegerItem*>(list.at(static_cast<int>(i)))->setValue(value); }
    LinkSettingItems(const LinkSettingItems&) = delete;
    LinkSettingItems& operator=(const LinkSettingItems&) = delete;

    ItemList list{true};
    std::vector<std::atomic<int>> values;
    SettingsStore store;
    SettingsStore* previous = nullptr;
};

// Makes a list this unit's compared engine limits (the only settings another display may set)
// while the helper lives.
struct ComparedLimits {
    explicit ComparedLimits(ItemList* list) : previous(gComparedLimitItems) { gComparedLimitItems = list; }
    ~ComparedLimits() { gComparedLimitItems = previous; }
    ComparedLimits(const ComparedLimits&) = delete;
    ComparedLimits& operator=(const ComparedLimits&) = delete;
    ItemList* previous;
};

// A hello from unit `source` carrying its serial: the link enters it in its table of units heard.
inline void hearHello(DULink& link, std::uint8_t source, std::uint16_t serial)
{
    Bytes hello = {source, 0xFF, 10, 0x00, 1, static_cast<std::uint8_t>(serial >> 8), static_cast<std::uint8_t>(serial)};
    link.handleMessage(hello.data(), hello.size());
}

// Settings (0x03) or limits (0x0B) set: `records` records "key=value", numbered 0.. across the
// set, at most perMessage records in one message.
inline std::vector<Bytes> textRecordSet(std::uint8_t source, std::uint8_t type, std::uint16_t set, int records,
                                        int perMessage)
{
    std::vector<Bytes> out;
    for (int first = 0; first < records; first += perMessage) {
        Bytes m = header(source, type);
        putBe16(m, set);
        putBe16(m, static_cast<unsigned>(records));
        for (int r = first; r < records && r < first + perMessage; ++r) {
            putBe16(m, static_cast<unsigned>(r));
            const std::string text = std::to_string(100 + r) + "=" + std::to_string(r);
            m.insert(m.end(), text.begin(), text.end());
            m.push_back(0);
        }
        out.push_back(m);
    }
    return out;
}

// User-waypoint set (0x0D): 20-byte records, every third one 30 bytes (bit 0 of byte 19).
inline std::vector<Bytes> waypointSet(std::uint8_t source, std::uint16_t set, int records, int perMessage)
{
    std::vector<Bytes> out;
    for (int first = 0; first < records || (records == 0 && first == 0); first += perMessage) {
        Bytes m = header(source, 0x0D);
        putBe16(m, set);
        putBe16(m, static_cast<unsigned>(records));
        for (int r = first; r < records && r < first + perMessage; ++r) {
            Bytes rec(r % 3 == 2 ? 30 : 20, 0x20);
            rec[0] = static_cast<std::uint8_t>(r >> 8);
            rec[1] = static_cast<std::uint8_t>(r);
            rec[19] = r % 3 == 2 ? 1 : 0;
            m.insert(m.end(), rec.begin(), rec.end());
        }
        out.push_back(m);
        if (records == 0) break;
    }
    return out;
}

// Flight-plan slot messages (0x0A) of one set: per slot a name record and `waypoints` waypoint
// records numbered 0.. within the slot, at most perMessage waypoints in one message.
inline std::vector<Bytes> planSet(std::uint8_t source, std::uint16_t set, int slots, int waypoints, int perMessage)
{
    std::vector<Bytes> out;
    for (int slot = 0; slot < slots; ++slot) {
        for (int first = 0; first < waypoints || (waypoints == 0 && first == 0); first += perMessage) {
            Bytes m = header(source, 0x0A);
            putBe16(m, set);
            m.push_back(static_cast<std::uint8_t>(slot));
            putBe16(m, static_cast<unsigned>(waypoints));
            if (first == 0) {
                putBe16(m, 0xFFFF);
                m.push_back(4);
                m.insert(m.end(), {'P', 'L', 'A', 'N'});
            }
            for (int w = first; w < waypoints && w < first + perMessage; ++w) {
                Bytes rec(22, 0);
                rec[0] = static_cast<std::uint8_t>(w >> 8);
                rec[1] = static_cast<std::uint8_t>(w);
                rec[21] = 5;
                m.insert(m.end(), rec.begin(), rec.end());
                m.insert(m.end(), {'K', 'O', 'S', 'H', 0});
            }
            out.push_back(m);
            if (waypoints == 0) break;
        }
    }
    return out;
}

// A builder that queues the messages a set maker gives for the link's own number, counting calls.
struct CountingBuilder {
    std::function<std::vector<Bytes>(std::uint8_t source, std::uint16_t set)> make;
    std::vector<std::uint16_t> built;  // the set numbers built, in order
};

inline void install(DULink& link, LinkSetKind kind, CountingBuilder& b)
{
    link.setSetBuilder(kind, [&b](DULink& l, std::uint16_t set) {
        b.built.push_back(set);
        const std::vector<Bytes> messages = b.make(static_cast<std::uint8_t>(l.unitNumber()), set);
        for (const Bytes& m : messages) l.queueMessage(m.data(), m.size(), 255);
        return static_cast<int>(messages.size());
    });
}

// The messages in a run of written frames.
struct Decoded {
    std::vector<Bytes> messages;
    void onFrame(const std::uint8_t* f, std::size_t n)
    {
        if (n >= 3) messages.emplace_back(f + 1, f + n - 2);
    }
    void onFrameError() {}
};

inline std::vector<Bytes> decode(const std::vector<std::string>& writes)
{
    Decoded d;
    LinkDeframer deframer;
    for (const std::string& w : writes) deframer.feed(reinterpret_cast<const std::uint8_t*>(w.data()), w.size(), d);
    return d.messages;
}

// N links in a ring on recording ports; unit k's writes go to unit k + 1's reader.
struct Ring {
    explicit Ring(std::vector<int> ids)
    {
        for (int id : ids) {
            links.push_back(makeLink(id));
            ports.push_back(std::make_unique<RecordingPort>());
            cut.push_back(false);
            written.emplace_back();
        }
        for (std::size_t k = 0; k < links.size(); ++k) {
            links[k]->bindWritePort(ports[k].get());
            links[k]->writerStart();
        }
    }
    ~Ring()
    {
        links.clear();  // unbinds the ports first
    }
    // One writer turn of unit k (woken, so that the turn never waits); returns its messages, which
    // the next unit reads unless the hop is cut.
    std::vector<Bytes> turn(std::size_t k)
    {
        links[k]->markDirty(0);
        links[k]->writerTurn();
        const std::vector<std::string> writes = ports[k]->take();
        const std::vector<Bytes> messages = decode(writes);
        written[k].insert(written[k].end(), messages.begin(), messages.end());
        if (!cut[k]) {
            DULink& next = *links[(k + 1) % links.size()];
            for (const std::string& w : writes) next.receiveBytes(reinterpret_cast<const std::uint8_t*>(w.data()), w.size());
        }
        return messages;
    }
    // Unit 0 hears its own hello back before the test begins (the ring-closed flag marks the limits
    // and user waypoints once; the first turn sends them with the default builders), so that
    // closing the ring later marks nothing.
    void closeRing()
    {
        Bytes hello = {static_cast<std::uint8_t>(links[0]->unitNumber()), 0xFF, 10, 0, 1, 0, 0};
        links[0]->handleMessage(hello.data(), hello.size());
        turn(0);
    }
    // One turn of every unit in ring order.
    void round()
    {
        for (std::size_t k = 0; k < links.size(); ++k) turn(k);
    }

    std::vector<std::unique_ptr<RecordingPort>> ports;  // outlive the links
    std::vector<std::unique_ptr<DULink>> links;
    std::vector<bool> cut;
    std::vector<std::vector<Bytes>> written;
};

// The messages of one type among some.
inline std::vector<Bytes> ofType(const std::vector<Bytes>& messages, std::uint8_t type)
{
    std::vector<Bytes> out;
    for (const Bytes& m : messages)
        if (m.size() >= 4 && m[3] == type) out.push_back(m);
    return out;
}

}  // namespace linktest
