#include "face_table.h"

#include <array>
#include <cwctype>
#include <filesystem>

namespace host {
namespace {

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

constexpr int kBoldFrom = 600;

constexpr std::array<const char*, 4> kFolders{
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/dejavu",
    "/usr/share/fonts/TTF",
    "/usr/local/share/fonts",
};

bool sameName(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<std::wint_t>(a[i])) != std::towlower(static_cast<std::wint_t>(b[i])))
            return false;
    return true;
}

std::string findFile(const char* name)
{
    for (const char* folder : kFolders) {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::path(folder) / name;
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

}  // namespace

std::string faceFile(std::wstring_view face, int weight)
{
    const FaceRow* row = &kFaces[0];
    for (const FaceRow& r : kFaces)
        if (sameName(r.face, face)) row = &r;
    const bool bold = weight >= kBoldFrom;
    std::string path = findFile(bold ? row->bold : row->regular);
    if (path.empty()) path = findFile(bold ? row->fallbackBold : row->fallbackRegular);
    if (path.empty() && row != &kFaces[0]) return faceFile(L"", weight);
    return path;
}

}  // namespace host
