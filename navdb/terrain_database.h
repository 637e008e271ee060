#pragma once
// The terrain elevation database. Not built yet: a database built from a file is invalid with its
// header flagged bad, so a terrain file that is found ends in "bad database".

namespace host { class File; }

class TerrainDatabase {
public:
    explicit TerrainDatabase(host::File& file);
    bool valid() const { return valid_; }
    bool headerBad() const { return headerBad_; }
    bool outOfMemory() const { return outOfMemory_; }

private:
    bool valid_ = false;
    bool headerBad_ = true;
    bool outOfMemory_ = false;
};
