#pragma once
// The built-in special-use areas. Not built yet: no areas are made.

// Called once by the nav worker after its attempt to open nav.db.
void createBuiltInAirspaces();
