// createFont and stockFont: fonts of equal specs are shared while anyone holds them.

#include "host/font.h"

#include "freetype_font.h"

#include <map>
#include <mutex>
#include <tuple>

namespace host {
namespace {

using SpecKey = std::tuple<std::wstring, int, int, int, int>;

// Past this many entries the expired ones are swept out.
constexpr std::size_t kSweepAt = 256;

SpecKey keyOf(const FontSpec& s) { return {s.face, s.height, s.width, s.weight, s.escapement}; }

}  // namespace

FontRef createFont(const FontSpec& spec)
{
    static std::mutex mutex;
    static auto* fonts = new std::map<SpecKey, std::weak_ptr<const Font>>();
    const SpecKey key = keyOf(spec);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = fonts->find(key);
    if (it != fonts->end())
        if (FontRef font = it->second.lock()) return font;
    if (fonts->size() >= kSweepAt)
        std::erase_if(*fonts, [](const auto& entry) { return entry.second.expired(); });
    FontRef font = std::make_shared<const FreeTypeFont>(spec);
    (*fonts)[key] = font;
    return font;
}

FontRef stockFont()
{
    static const FontRef stock = createFont(FontSpec{L"", -12, 0, 700, 0});
    return stock;
}

}  // namespace host
