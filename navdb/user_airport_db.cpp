#include "navdb/user_airport_db.h"

#include "app/test_hooks.h"

std::atomic<int> gUserDbStatus{0};

void loadUserAirportDatabase(NavDatabase&, host::File&) { traceCall("loadUserAirportDatabase"); }
