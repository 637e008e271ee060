/*
 * TempDir makes a uniquely named folder under the system temp directory with mkdtemp and removes
 * it with everything in it when the object is destroyed. operator/ builds paths inside it as plain
 * strings, which the tests pass straight to file functions.
 */
#pragma once
// A fresh folder for one test, removed at the end.

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir()
    {
        std::string t = (std::filesystem::temp_directory_path() / "rz-display-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in the buffer itself, hence t.data(). On failure path_ stays
        // empty, and the destructor then removes nothing.
        path_ = mkdtemp(t.data()) ? t : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // Copying is deleted so two objects never remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
