#pragma once
// The one table that maps a requested face and weight to a font file.

#include <string>
#include <string_view>

namespace host {

// The font file for a face name (matched ignoring letter case; unknown names and "" give the
// default face) and a weight (600 and above picks the bold file). Returns "" when no file of the
// face is installed.
std::string faceFile(std::wstring_view face, int weight);

}  // namespace host
