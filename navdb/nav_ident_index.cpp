#include "navdb/nav_database.h"

// The identifier index is not read yet: an index offset is accepted and nothing is loaded.
bool NavDatabase::loadIdentIndex() { return true; }
