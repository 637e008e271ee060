// A reviewed picture of "Database Maintenance" as the set-up framework draws it, over a navigation
// database made by the database writer and a UTC clock inside its validity.
#include "base/clock/utc_clock.h"
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/files.h"
#include "host/picture.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "settings/item_list.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "settings/submenu_item.h"
#include "support/golden.h"
#include "support/setup_page_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class DatabaseMaintenanceGolden : public SetupPageFixture {
protected:
    // Teardown closes the set-up pages first, then clears the global database pointer before
    // destroying the database it points to. It also puts the status and the UTC clock back, so
    // later tests start with no database and system time.
    void TearDown() override
    {
        closeSetup();
        gNavDatabase.store(nullptr);
        db.reset();
        gNavDatabaseStatus.store(0);
        gUtcClock.syncFromSystem();
        UnitRootFixture::TearDown();
    }

    // The page the unit maintenance list's "Database Maintenance" line opens.
    static SetupPage* databaseMaintenancePage()
    {
        // Walks the unit maintenance list for the item labelled "Database Maintenance" and returns
        // that submenu's page, or nullptr when no label matches; the cast takes the matching item
        // to be a SubmenuItem.
        ItemList* items = gUnitMaintenancePage->items();
        for (int i = 0; i < items->count(false); ++i) {
            SetupItem* item = items->at(i);
            if (std::wstring(item->label()) == L"Database Maintenance") return static_cast<SubmenuItem*>(item)->page();
        }
        return nullptr;
    }

    // Owns the opened database; gNavDatabase only holds its raw pointer, which is why TearDown
    // clears that pointer before resetting this one.
    std::unique_ptr<NavDatabase> db;
};

}  // namespace

TEST_F(DatabaseMaintenanceGolden, WithAWriterDatabaseInForce)
{
    NavDbWriter w;
    w.header.title = "North America";
    w.header.cycle = 2402;
    w.header.effectiveYear = 2024;
    w.header.effectiveMonth = 1;
    w.header.effectiveDay = 25;
    w.header.endYear = 2024;
    w.header.endMonth = 2;
    w.header.endDay = 21;
    std::string bytes, why;
    // build fills bytes on success and explains a failure in why, which the assertion prints.
    ASSERT_TRUE(w.build(bytes, &why)) << why;
    put("nav.db", bytes);
    // The bytes put stores as nav.db are opened read-only as an existing file, and NavDatabase
    // reads them from that handle.
    host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    db = std::make_unique<NavDatabase>();
    ASSERT_TRUE(db->open(f));
    gNavDatabase.store(db.get());
    gNavDatabaseStatus.store(1);
    host::SystemTime t;
    t.year = 2024;
    t.month = 2;
    t.day = 10;
    t.hour = 12;
    // The clock's year, month and day (2024, 2, 10) lie between the header's effective (2024, 1,
    // 25) and end (2024, 2, 21), so the page treats the database as in force.
    gUtcClock.setTime(t, false);

    SetupPage* page = databaseMaintenancePage();
    ASSERT_NE(page, nullptr);
    // The maintenance list is activated before the database page, so the page activated last is
    // the one drawCurrentSetupPage draws.
    gUnitMaintenancePage->activate();
    page->activate();
    // Clearing the whole 400 by 240 picture to black makes the golden comparison depend only on
    // what the page draws.
    dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    drawCurrentSetupPage(*dc);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/database-maintenance"));
}
