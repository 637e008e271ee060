// The limits comparison between displays: the limits set unit 1 sends when the ring closes, the
// receiver's differing-key list (each key once, hidden limits neither sent nor listed), the
// "LIMITS DIFFER FROM OTHER DISPLAYS" page and SEND LIMITS.
#include "dulink/du_link.h"

#include "base/page_id.h"
#include "dulink/link_limits_messages.h"
#include "link_test_ring.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "setup_pages/limits_differ_page.h"
#include "support/unit_root_fixture.h"

#include "host/time.h"

#include <gtest/gtest.h>

namespace {

using namespace linktest;

std::atomic<int> gLimitsTestHidden{0};
int limitsTestHidden() { return gLimitsTestHidden.load(); }

class LinkLimits : public UnitRootFixture {
protected:
    host::ManualClock clock{100000};
    std::atomic<int> values[3] = {};
    ItemList* all = nullptr;
    ItemList* compared = nullptr;
    std::unique_ptr<SettingsStore> store;
    SetupPage* page = nullptr;
    IntegerItem* hidden = nullptr;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        all = new ItemList(true);
        compared = new ItemList(false);
        for (int i = 0; i < 3; ++i) {
            auto* item = new IntegerItem(static_cast<SettingKey>(569 + i), L"LIMIT", 0, 3000, 2500, &values[i]);
            all->add(item);
            compared->add(item);
            if (i == 2) hidden = item;
        }
        hidden->setHidePredicate(&limitsTestHidden);
        gLimitsTestHidden.store(1);
        store = std::make_unique<SettingsStore>(L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak");
        store->addItemList(all);
        gSettingsStore = store.get();
        gComparedLimitItems = compared;
        gLimitsDifferItems = new ItemList(false);
        page = new SetupPage(gLimitsDifferItems, 0, 0, 400, 200);
        gLimitsDifferPage = page;
        setCurrentPage(PageId::Pfd);
    }
    void TearDown() override
    {
        gDULink.store(nullptr);
        gLimitsDifferPage = nullptr;
        gLimitsDifferItems = nullptr;
        gCurrentSetupPage.store(nullptr);
        delete page;
        gComparedLimitItems = nullptr;
        gSettingsStore = nullptr;
        store.reset();
        delete compared;
        delete all;
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }
};

TEST_F(LinkLimits, EqualLimitsShowNoPage)
{
    Ring ring({1, 2});
    ring.closeRing();
    const auto sets = ofType(ring.written[0], kLinkLimits);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(linkLimitsCompleteSets(*ring.links[1]), 1u);
    EXPECT_EQ(ring.links[1]->copyDifferingKeys(nullptr, 0), 0u);
    gDULink.store(ring.links[1].get());
    EXPECT_FALSE(showLimitsDifferPage());
    EXPECT_EQ(currentPage(), PageId::Pfd);
    // A complete set from unit 1 closes the ring here too: unit 2's limits go round next.
    EXPECT_TRUE(ring.links[1]->ringClosed());
    EXPECT_TRUE(ring.links[1]->pendingDirtyMask() & kLinkDirtyLimits);
}

TEST_F(LinkLimits, ADifferingKeyIsListedOnceAndAHiddenLimitNeitherSentNorListed)
{
    Ring ring({1, 2});
    ring.cut[0] = true;  // the set is handed over below, after the local values changed
    ring.closeRing();
    auto sets = ofType(ring.written[0], kLinkLimits);
    ASSERT_EQ(sets.size(), 1u);
    const Bytes& set = sets[0];
    EXPECT_EQ(set[6], 0);
    EXPECT_EQ(set[7], 2) << "two visible limits";
    const std::string text(set.begin() + 8, set.end());
    EXPECT_EQ(text.find("571="), std::string::npos) << "the hidden limit is not sent";

    // This display's 570 differs from the sender's; the set arrives three times.
    static_cast<IntegerItem*>(store->findItem(570))->setValue(1000);
    Bytes withHidden = set;
    withHidden[7] = 3;
    const std::string extra = std::string("\0", 1) + "\x02" + "571=7";
    withHidden.insert(withHidden.end(), extra.begin(), extra.end());
    withHidden.push_back(0);
    for (int i = 0; i < 2; ++i) {
        Bytes copy = set;
        ring.links[1]->handleMessage(copy.data(), copy.size());
    }
    ring.links[1]->handleMessage(withHidden.data(), withHidden.size());
    SettingKey keys[8] = {};
    ASSERT_EQ(ring.links[1]->copyDifferingKeys(keys, 8), 1u);
    EXPECT_EQ(keys[0], 570u);
    EXPECT_EQ(static_cast<IntegerItem*>(store->findItem(570))->value(), 1000) << "nothing changes by comparing";

    // The page lists it; "Compare Limits" off shows nothing.
    gDULink.store(ring.links[1].get());
    {
        const int old = gCompareLimits.exchange(0);
        EXPECT_FALSE(showLimitsDifferPage());
        gCompareLimits.store(old);
    }
    ASSERT_TRUE(showLimitsDifferPage());
    EXPECT_EQ(currentPage(), PageId::LimitsDiffer);
    EXPECT_EQ(gCurrentSetupPage.load(), page);
    ASSERT_EQ(gLimitsDifferItems->count(false), 1);
    EXPECT_EQ(gLimitsDifferItems->at(0)->key(), 570u);

    // SEND LIMITS: the listed keys go to the settings set.
    ring.links[1]->sendLimitsToOthers();
    SettingKey queued[8] = {};
    ASSERT_EQ(ring.links[1]->copySettingKeys(queued, 8), 1u);
    EXPECT_EQ(queued[0], 570u);
}

TEST_F(LinkLimits, ACutRecordEndsTheWalkWithoutReadingPastTheMessage)
{
    auto link = makeLink(2);
    static_cast<IntegerItem*>(store->findItem(569))->setValue(100);
    // A record whose value has no NUL, then one whose key has no '='.
    const std::string number("\0\0", 2);
    for (const std::string& body : {number + "569=2500", number + "569"}) {
        Bytes m = header(1, kLinkLimits);
        m.insert(m.end(), {0, 1, 0, 1});
        m.insert(m.end(), body.begin(), body.end());
        auto* exact = new std::uint8_t[m.size()];
        std::copy(m.begin(), m.end(), exact);
        link->handleMessage(exact, m.size());
        delete[] exact;
    }
    EXPECT_EQ(link->copyDifferingKeys(nullptr, 0), 0u);
    EXPECT_EQ(linkLimitsSetsReceived(*link), 2u);
    EXPECT_EQ(linkLimitsCompleteSets(*link), 0u);
    EXPECT_FALSE(link->ringClosed());
}

TEST_F(LinkLimits, AMalformedRecordIsPassedOverAndLongValuesAndManyKeysAreAllCompared)
{
    // 300 further limits, each 0 here; a set of them, each "1" at the sender, all differ.
    std::vector<std::atomic<int>> many(300);
    for (int i = 0; i < 300; ++i)
        all->add(new IntegerItem(static_cast<SettingKey>(2000 + i), L"MORE", 0, 3000, 0, &many[static_cast<std::size_t>(i)]));
    auto link = makeLink(2);
    const std::string longValue(200, '9');
    // The records: one without '=' and one with a key of letters first (both passed over), the
    // 200-byte value of 569 (which differs), then the 300 keys. The count covers the records that
    // hold '='; the last one closes the set.
    std::vector<std::string> records = {"569", "abc=1", "569=" + longValue};
    for (int i = 0; i < 300; ++i) records.push_back(std::to_string(2000 + i) + "=1");
    // Sent as the writer splits a set: messages below 1500 bytes, numbered on across them.
    const int count = static_cast<int>(records.size()) - 1;
    auto start = [&] {
        Bytes m = header(1, kLinkLimits);
        m.insert(m.end(), {0, 1, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
        return m;
    };
    Bytes m = start();
    int number = 0;
    for (const std::string& r : records) {
        if (m.size() + r.size() + 3 > 1500) {
            link->handleMessage(m.data(), m.size());
            m = start();
        }
        const int n = r.find('=') == std::string::npos ? 0 : number++;
        m.push_back(static_cast<std::uint8_t>(n >> 8));
        m.push_back(static_cast<std::uint8_t>(n));
        m.insert(m.end(), r.begin(), r.end());
        m.push_back(0);
    }
    link->handleMessage(m.data(), m.size());
    const std::vector<SettingKey> keys = link->differingKeys();
    ASSERT_EQ(keys.size(), 301u);
    EXPECT_EQ(keys[0], 569u);
    EXPECT_EQ(keys[300], 2299u);
    EXPECT_EQ(linkLimitsCompleteSets(*link), 1u);

    // The page lists every one, and SEND LIMITS sends every one.
    gDULink.store(link.get());
    ASSERT_TRUE(showLimitsDifferPage());
    EXPECT_EQ(gLimitsDifferItems->count(false), 301);
    link->sendLimitsToOthers();
    std::vector<SettingKey> queued(400);
    EXPECT_EQ(link->copySettingKeys(queued.data(), queued.size()), 301u);
}

}  // namespace
