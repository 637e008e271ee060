#pragma once
// A writer-made nav.db installed for a test: the writer's records built as a version-2 file at
// `path` (the unit's "\FlashFX Disk\nav.db"), opened and put in force as gNavDatabase.

#include "host/files.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

inline void installWriterNavDb(NavDbWriter& w, const std::filesystem::path& path, std::unique_ptr<NavDatabase>& db)
{
    w.header.version = 2;
    std::string bytes, why;
    ASSERT_TRUE(w.build(bytes, &why)) << why;
    std::ofstream(path, std::ios::binary) << bytes;
    host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    db = std::make_unique<NavDatabase>();
    ASSERT_TRUE(db->open(f));
    gNavDatabase.store(db.get());
}
