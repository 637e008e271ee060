#pragma once
// What one write of a planning file (Plan.dat, WP.dat) came to: the saves tell the STATUS window of
// a failed one, and a write that was not tried leaves that word as it was.

enum class PlanningFileWrite {
    skipped,  // nothing written: no set, the plans not loaded yet, or demo playback
    written,  // the whole file put in place
    failed,   // no write began, or it was cut short: the set's files stay as they were
};
