#pragma once
// The status lines and actions of the "Display Unit Maintenance" page and of its backup, database,
// discrete-output test, UART test and co-processor calibration sub-pages: the base classes of the
// status lines here, the lines themselves in the headers included below.

#include "settings/integer_item.h"
#include "settings/read_only_item.h"
#include "setup_pages/identification_items.h"
#include "setup_pages/discrete_output_items.h"
#include "setup_pages/backup_items.h"
#include "setup_pages/map_database_items.h"
#include "setup_pages/nav_database_items.h"
#include "setup_pages/gps_status_item.h"
#include "setup_pages/serial_port_items.h"

#include <atomic>
#include <cstdint>

// The base of the status lines that draw their own value (StatusTextItem, MemoryStatusItem): by
// itself it draws none.
class StatusLineItem : public ReadOnlyItem {
public:
    explicit StatusLineItem(const wchar_t* label) : ReadOnlyItem(label) {}
    void drawValue(host::DrawContext&, const host::Rect&) override {}
};

// A line that shows a count kept elsewhere (a byte count or an error counter); null: none.
class CountedStatusLineItem : public StatusLineItem {
public:
    CountedStatusLineItem(const wchar_t* label, const std::atomic<std::uint32_t>* count)
        : StatusLineItem(label), count_(count)
    {
    }
    const std::atomic<std::uint32_t>* count() const { return count_; }

private:
    const std::atomic<std::uint32_t>* count_;
};

// "Display Unit Maintenance".


// "Database Maintenance". NavDatabaseInfoItem: field 0 integrity check, 1 title, 2 cycle,
// 3 effective date, 4 expiration date. MapDatabaseLoadItem: database 4 states, 5 water, 6 roads,
// 7 railroads, 8 populated places, 9 user database.

// "Discrete Outputs" (tests) and "Dimmer": setup_pages/discrete_output_items.h.

// "UART Test": UartLoopbackTestItem and UartTestResultItem (setup_pages/serial_port_items.h).

// "USB and Flash Card Test" and the memory lines.
#include "setup_pages/storage_test_item.h"
