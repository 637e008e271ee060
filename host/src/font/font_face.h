#pragma once
// One opened font file: a FreeType face with its own library instance and lock (FreeType faces are
// not thread-safe), the design figures the metrics need, and monochrome hinted glyph rendering.

#include "glyph.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_SizeRec_;

namespace host {

// Figures of the face in font units.
struct FaceDesign {
    int unitsPerEm = 2048;
    int ascent = 0;   // above the baseline, positive
    int descent = 0;  // below the baseline, positive
    int averageWidth = 0;
    int maxAdvance = 0;
};

class FontFace {
public:
    // The face of a file, opened once and shared; null when the file cannot be read as a font.
    static std::shared_ptr<FontFace> open(const std::string& path);

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& path() const { return path_; }
    const FaceDesign& design() const { return design_; }

    // Renders one character hinted and monochrome at an em of emX by emY (26.6 pixels), turned by
    // angle (tenths of a degree, counter-clockwise). Spans are relative to the pen on the baseline.
    Glyph renderGlyph(char32_t ch, long emX, long emY, int angle);

private:
    explicit FontFace(std::string path);
    bool load();
    FT_SizeRec_* sizeFor(long emX, long emY);

    std::string path_;
    FaceDesign design_;
    std::mutex mutex_;
    FT_LibraryRec_* library_ = nullptr;
    FT_FaceRec_* face_ = nullptr;
    std::map<std::pair<long, long>, FT_SizeRec_*> sizes_;
};

}  // namespace host
