#pragma once
// The status lines and actions of the "Display Unit Maintenance" page and of its backup, database,
// discrete-output test, UART test and co-processor calibration sub-pages. Least forms: each is a
// read-only line with its label, key 0, no value and no action yet (what it shows and does comes
// with the maintenance pages); the index or pointer a line is built with is kept for that.
// "Collect recent AHRS data" is the one keyed line: it is a setting now.

#include "settings/integer_item.h"
#include "settings/read_only_item.h"

#include <atomic>
#include <cstdint>

// A line that shows nothing yet.
class StatusLineItem : public ReadOnlyItem {
public:
    explicit StatusLineItem(const wchar_t* label) : ReadOnlyItem(label) {}
    void drawValue(host::DrawContext&, const host::Rect&) override {}
};

// A line that selects what it shows by an index (a field, channel, port, unit or database).
class IndexedStatusLineItem : public StatusLineItem {
public:
    IndexedStatusLineItem(const wchar_t* label, int index) : StatusLineItem(label), index_(index) {}
    int index() const { return index_; }

private:
    int index_;
};

// A line that shows a count kept elsewhere (a byte count or an error counter); null: none yet.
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
class EfisSoftwareIntegrityCheckItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class EfisSoftwareVersionItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class EfisSoftwareDateItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class EfisSoftwareLoadItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class ArincSoftwareLoadItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class PicVersionItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class PicDateItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class DimmerItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class GpsLogItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class AhrsSaveLogItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class AhrsCopyLogItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class GpsStatusItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };

// "Collect recent AHRS data": 0 or 1, read by the AHRS units.
class AhrsCollectItem final : public IntegerItem {
public:
    AhrsCollectItem(SettingKey key, const wchar_t* label, int defaultValue, std::atomic<int>* bound)
        : IntegerItem(key, label, 0, 1, defaultValue, bound)
    {
    }
};

// "EFIS Settings Backup".
class BackupDirectoryItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class BackupAllSettingsItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class RestoreAllSettingsItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class InternalSystemBackupItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };

// "Database Maintenance". NavDatabaseInfoItem: field 0 integrity check, 1 title, 2 cycle,
// 3 effective date, 4 expiration date. MapDatabaseLoadItem: database 4 states, 5 water, 6 roads,
// 7 railroads, 8 populated places, 9 user database.
class NavDatabaseInfoItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class MapDatabaseLoadItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class NavDatabaseLoadItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class UserDbStatusItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class TerrainStatusItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class TerrainCopyItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
// The terrain title and the status and title lines of the map databases: database 0 terrain, 4 to 8
// as MapDatabaseLoadItem; field 0 status, 1 title.
class MapDatabaseInfoItem final : public StatusLineItem {
public:
    MapDatabaseInfoItem(const wchar_t* label, int database, int field)
        : StatusLineItem(label), database_(database), field_(field)
    {
    }
    int database() const { return database_; }
    int field() const { return field_; }

private:
    int database_;
    int field_;
};

// "Discrete Outputs" (tests): output 0 Warning, 1 to 4 A1 to A4, 5 to 8 B1 to B4, 9 to 12 C1 to
// C4, 13 D4, 14 to 16 User 1 to User 3.
class DiscreteOutputItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };
class DiscreteOutputTestItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };

// "UART Test": UartTestResultItem port 1 to 6.
class UartLoopbackTestItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class PicUartVersionItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class UartTestResultItem final : public IndexedStatusLineItem { public: using IndexedStatusLineItem::IndexedStatusLineItem; };

// "PIC Calibration Data".
class VoltReferenceItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class AnalogScaleFactorItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class LocZeroItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class LocScaleFactorItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class GlsZeroItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class GlsScaleFactorItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class PwrMonScaleFactorItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class SerialNumberItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class CalibrationDateItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };
class PicBootLoaderVersionItem final : public StatusLineItem { public: using StatusLineItem::StatusLineItem; };

// "USB and Flash Card Test" and the memory lines.
#include "setup_pages/storage_test_item.h"
