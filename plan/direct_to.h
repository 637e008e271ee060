#pragma once
// Direct-to a database record from the map and the nearest lists. Not built yet: nothing
// happens.

class NavRecord;

void directToRecord(NavRecord* record);
