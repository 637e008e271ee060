// The user airport loader over arbitrary userdb.xml bytes, into a small writer-made database
// (airport KUDB with runway 16/34 at 47 N 122 W and an identifier index), opened afresh for each
// input. Checked: nothing reads or writes out of bounds (the sanitizers); the status is 1, 2 or 3;
// the checking entry accepts the file exactly when the load says 1; every airport of the database
// afterwards is loaded, lies within +-90 / +-180, has runways with two ends each, and writes exactly
// size() bytes.
// fuzz-max-len: 8192

#include "fuzz_support.h"

#include "host/file.h"
#include "navdb/airport_record.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "navdb/obj_buf.h"
#include "navdb/user_airport_db.h"
#include "navdb/writer/nav_db_writer.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> userDbFuzzKnownAirport()
{
    AirportRecord* a = new AirportRecord(nullptr, "KNOWN", "KUDB", "N", nullptr, 47.0f, -122.0f, 15.0f, 200, 0, 0, 3);
    a->addRunway(std::make_unique<Runway>(
        "16/34", "ASP", 4000, 100, 1,
        std::make_unique<RunwayEnd>("16", kEndHasPosition, 160.0f, 47.01f, -122.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, nullptr, 0, 0),
        std::make_unique<RunwayEnd>("34", kEndHasPosition, 340.0f, 46.99f, -122.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, nullptr, 0, 0)));
    std::vector<std::uint8_t> body(a->size());
    ObjBufWriter w(body.data());
    a->serialise(w);
    a->release();
    return body;
}

const std::string& userDbFuzzNavDb()
{
    static const std::string bytes = [] {
        NavDbWriter w;
        w.addIdent(w.addPointDegrees(0, 47.0, -122.0, userDbFuzzKnownAirport()), "KUDB");
        std::string out;
        w.build(out);
        return out;
    }();
    return bytes;
}

host::File userDbFuzzOpen(const wchar_t* path)
{
    return host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::unitRoot();
    const std::string& nav = userDbFuzzNavDb();
    fuzz::putFlashFile("nav.db", {reinterpret_cast<const std::uint8_t*>(nav.data()), nav.size()});
    fuzz::putFlashFile("userdb.xml", {data, size});

    NavDatabase db;
    host::File navFile = userDbFuzzOpen(L"\\FlashFX Disk\\nav.db");
    FUZZ_CHECK(db.open(navFile));

    gUserDbStatus.store(0);
    {
        host::File f = userDbFuzzOpen(L"\\FlashFX Disk\\userdb.xml");
        FUZZ_CHECK(f.isOpen());
        loadUserAirportDatabase(db, f);
    }
    const int status = gUserDbStatus.load();
    FUZZ_CHECK(status == 1 || status == 2 || status == 3);
    {
        host::File f = userDbFuzzOpen(L"\\FlashFX Disk\\userdb.xml");
        FUZZ_CHECK(checkUserAirportDatabase(f) == (status == 1));
    }

    NavQueryResultPtr found(db.queryArea(geoAngleFromLatitude(90), geoAngleFromLongitude(-180), geoAngleFromLatitude(-90),
                                         geoAngleFromLongitude(180), 0));
    FUZZ_CHECK(found != nullptr);
    NavQueryIterator it;
    for (it.begin(*found); !it.atEnd(); it.next()) {
        NavRecord* r = db.getRecord(it.cell(), 0, it.index());
        FUZZ_CHECK(r != nullptr);
        const auto* a = static_cast<const AirportRecord*>(r);
        FUZZ_CHECK(a->loaded());
        FUZZ_CHECK(std::fabs(a->latitude()) <= 90.0f && std::fabs(a->longitude()) <= 180.0f);
        FUZZ_CHECK(a->runwayCount() <= 1 + 8 * 64);
        for (std::uint32_t i = 0; i < a->runwayCount(); ++i) {
            const Runway* rw = a->runway(i);
            FUZZ_CHECK(rw && rw->loaded() && rw->firstEnd() && rw->secondEnd());
        }
        std::vector<std::uint8_t> body(a->size() + 16);
        ObjBufWriter w(body.data());
        a->serialise(w);
        FUZZ_CHECK(static_cast<std::size_t>(w.position() - body.data()) == a->size());
        r->release();
    }
    return 0;
}
