/*
 * Writes the four feature databases and the states database as files under the unit root's flash
 * folder, opens each through host::File, and publishes the open databases in gMapDatabases, where
 * the code under test finds them. The object owns every database for as long as the pointers stay
 * published. Destruction withdraws the pointers before freeing anything.
 */
#pragma once
// The sample map databases (navdb/writer/sample_map_dbs.h) written into a unit root's "\FlashFX
// Disk" and put in force as the database manager publishes them; taken out again on destruction.

#include "host/file.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/states_database.h"
#include "navdb/writer/sample_map_dbs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

class InstalledMapDatabases {
public:
    // Writes and opens the five files in `flashFolder` (the unit root's "\FlashFX Disk").
    explicit InstalledMapDatabases(const std::filesystem::path& flashFolder)
    {
        SampleMapDatabases dbs;
        std::string why;
        EXPECT_TRUE(buildSampleMapDatabases(dbs, &why)) << why;
        // Slots 5 to 8 map onto indexes 0 to 3 of this table, of features_ and of
        // gMapDatabases.features, so slot 7 is railroad.db at index 2.
        const std::pair<const char*, const std::string*> features[4] = {
            {"water.db", &dbs.water}, {"roads.db", &dbs.roads}, {"railroad.db", &dbs.railroad}, {"popplace.db", &dbs.places}};
        for (int slot = 5; slot <= 8; ++slot) {
            host::File f = write(flashFolder, features[slot - 5].first, *features[slot - 5].second);
            auto& db = features_[slot - 5];
            db = std::make_unique<NavDatabase>();
            // Each feature file is opened with the magic of its own slot.
            db->setMagic(mapDatabaseMagic(slot));
            EXPECT_TRUE(db->open(f));
            gMapDatabases.features[slot - 5].store(db.get());
        }
        host::File f = write(flashFolder, "states.db", dbs.states);
        states_ = std::make_unique<StatesDatabase>();
        EXPECT_TRUE(states_->open(f));
        gMapDatabases.states.store(states_.get());
    }
    ~InstalledMapDatabases()
    {
        // The published pointers are cleared before the databases are destroyed, so gMapDatabases
        // never points at a freed database.
        for (auto& f : gMapDatabases.features) f.store(nullptr);
        gMapDatabases.states.store(nullptr);
        for (auto& db : features_) db.reset();
        if (states_) {
            // The states database's file handle is taken back and closed here.
            host::File f = states_->takeFileHandle();
            f.close();
        }
    }
    InstalledMapDatabases(const InstalledMapDatabases&) = delete;
    InstalledMapDatabases& operator=(const InstalledMapDatabases&) = delete;

private:
    static host::File write(const std::filesystem::path& folder, const char* name, const std::string& bytes)
    {
        // The bytes go to the real host path, then the file is reopened by its path under the unit
        // root; each char of the name is widened as it stands.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        const std::wstring path = L"\\FlashFX Disk\\" + std::wstring(name, name + std::char_traits<char>::length(name));
        return host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
    }

    std::unique_ptr<NavDatabase> features_[4];
    std::unique_ptr<StatesDatabase> states_;
};
