#pragma once
// layoutText for the drawing calls, which lay out the same texts frame after frame: the same lines
// and bounds as layoutText, held in buffers of the calling thread that keep their capacity from
// call to call, so that redrawing a page's texts allocates nothing once the buffers have grown.
// The lines stay valid until the same thread's next call.

#include "host/font.h"

#include <span>
#include <string_view>

namespace host {

std::span<const TextLine> layoutTextReused(const Font& font, std::wstring_view text, const Rect& rect, unsigned flags,
                                           Rect& bounds);

}  // namespace host
