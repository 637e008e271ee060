#include "navdb/states_database.h"

bool StatesDatabase::open(host::File&) { return false; }
bool StatesDatabase::verify() { return false; }
