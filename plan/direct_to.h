#pragma once
// Direct-to a database record (the nearest lists' and the details page's "Direct").

class NavRecord;

// An airport, navaid or fix becomes the direct-to target (the earlier target into the history),
// flown from the present position; the plan is saved and marked for the other displays. Records
// of other kinds do nothing.
void directToRecord(NavRecord* record);
