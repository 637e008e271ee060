#pragma once
// Reading the texts a page drew from the drawing calls a recorder kept.

#include "host/draw_recorder.h"

#include <string>
#include <vector>

namespace testsupport {

// The texts drawn, in order; a text drawn twice in a row counts once (a console line is measured,
// then drawn).
inline std::vector<std::wstring> recordedLines(const host::DrawRecorder& recorder)
{
    std::vector<std::wstring> lines;
    for (const host::DrawCall& c : recorder.calls())
        if (!c.text.empty() && (lines.empty() || lines.back() != c.text)) lines.push_back(c.text);
    return lines;
}

// The text colour of the last drawing of a text (0 when it was not drawn).
inline host::Colour recordedTextColour(const host::DrawRecorder& recorder, const std::wstring& text)
{
    host::Colour colour = 0;
    for (const host::DrawCall& c : recorder.calls())
        if (c.text == text) colour = c.textColour;
    return colour;
}

}  // namespace testsupport
