/*
 * Keeps a mutex-guarded list of recorded drawing calls. add appends, calls hands back a copy of
 * the list, summaries renders every call through summary one per line, and clear empties the list.
 */
#include "host/draw_recorder.h"

namespace host {

std::string DrawCall::summary() const
{
    // A call such as fill with args 1 and 2 and text "ok" gives fill(1, 2, "ok"). The comma before
    // the text is only written when there are args.
    std::string s = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i)
            s += ", ";
        s += std::to_string(args[i]);
    }
    if (!text.empty()) {
        if (!args.empty())
            s += ", ";
        s += '"';
        for (wchar_t ch : text)
            s += ch < 0x80 ? static_cast<char>(ch) : '?';
        s += '"';
    }
    return s + ")";
}

void DrawRecorder::add(DrawCall call)
{
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<DrawCall> DrawRecorder::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::string DrawRecorder::summaries() const
{
    std::lock_guard lock(mutex_);
    std::string s;
    for (const DrawCall& c : calls_)
        s += c.summary() + "\n";
    return s;
}

void DrawRecorder::clear()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace host
