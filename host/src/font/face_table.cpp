/*
 * Maps a requested face name and weight to the path of an installed font file. The name picks a
 * row of kFaces, ignoring letter case, and the weight picks the bold or regular file of that row.
 * The folders are searched for the condensed file, then the row's plain fallback, then the default
 * face's plain fallback. Each (row, bold) result, an empty one included, is cached under a mutex,
 * so the folders are searched once per combination.
 */
#include "face_table.h"

#include <array>
#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

namespace host {
namespace {

// Every height of a face and weight draws from the same scalable file.
struct FaceRow {
    std::wstring_view face;  // "" = the default face
    const char* regular;
    const char* bold;
    const char* fallbackRegular;  // used when the condensed files are not installed
    const char* fallbackBold;
};

constexpr std::array<FaceRow, 3> kFaces{{
    {L"", "DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
    {L"Tahoma", "DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf", "DejaVuSans.ttf",
     "DejaVuSans-Bold.ttf"},
    {L"Times", "DejaVuSerifCondensed.ttf", "DejaVuSerifCondensed-Bold.ttf", "DejaVuSerif.ttf",
     "DejaVuSerif-Bold.ttf"},
}};

// Weights of 600 and above take the bold files: 700 is bold, 400 is regular.
constexpr int kBoldFrom = 600;

// Searched in this order; the first folder holding the file wins.
constexpr std::array<const char*, 4> kFolders{
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/dejavu",
    "/usr/share/fonts/TTF",
    "/usr/local/share/fonts",
};

bool sameName(std::wstring_view a, std::wstring_view b)
{
    // Names of different lengths never match; equal lengths are then compared character by
    // character after towlower.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<std::wint_t>(a[i])) != std::towlower(static_cast<std::wint_t>(b[i])))
            return false;
    return true;
}

std::string findFile(const char* name)
{
    for (const char* folder : kFolders) {
        // The error_code overload makes a missing or unreadable folder count as "not here" instead
        // of throwing.
        std::error_code ec;
        std::filesystem::path p = std::filesystem::path(folder) / name;
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

}  // namespace

std::string faceFile(std::wstring_view face, int weight)
{
    std::size_t row = 0;
    // A name that matches no row leaves row 0, the default face.
    for (std::size_t i = 0; i < kFaces.size(); ++i)
        if (sameName(kFaces[i].face, face)) row = i;
    const bool bold = weight >= kBoldFrom;

    // Fonts are made every frame (the turning labels): the folders are searched once.
    static std::mutex mutex;
    // Allocated and never freed, so the cache stays usable by calls made while statics are being
    // destroyed.
    static auto* found = new std::map<std::pair<std::size_t, bool>, std::string>();
    std::lock_guard<std::mutex> lock(mutex);
    auto it = found->find({row, bold});
    if (it != found->end()) return it->second;

    std::string path = findFile(bold ? kFaces[row].bold : kFaces[row].regular);
    if (path.empty()) path = findFile(bold ? kFaces[row].fallbackBold : kFaces[row].fallbackRegular);
    // The last resort is the default face's plain files: a Times request with no serif files
    // installed gets DejaVuSans.ttf.
    if (path.empty()) path = findFile(bold ? kFaces[0].fallbackBold : kFaces[0].fallbackRegular);
    // An empty path is cached too, so a missing font is not searched for again.
    found->emplace(std::make_pair(row, bold), path);
    return path;
}

}  // namespace host
