#pragma once
// The state outline database (states.db). Not built yet: open fails, so states.db counts as
// missing.

namespace host { class File; }

class StatesDatabase {
public:
    bool open(host::File& file);
    bool verify();
    // Hands the file back (the database keeps none yet).
    void takeFileHandle() {}
};
