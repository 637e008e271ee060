/*
 * Turns presses, releases and knob turns of the bezel controls into single bytes handed to one
 * process-wide sink, set with setBezelSink. A Bezel remembers which controls are held, so a press
 * or release byte goes out only when that state changes. sendBezelByte copies the sink under its
 * mutex and calls the copy outside it, so the sink can be swapped while bytes are sent; with no
 * sink set, bytes are dropped.
 */
#include "host/bezel.h"

#include <algorithm>
#include <cstdlib>

namespace host {
namespace {

std::mutex gSinkMutex;
BezelSink gSink;

}  // namespace

void setBezelSink(BezelSink sink)
{
    std::lock_guard<std::mutex> lock(gSinkMutex);
    gSink = std::move(sink);
}

void sendBezelByte(std::uint8_t byte)
{
    BezelSink sink;
    {
        std::lock_guard<std::mutex> lock(gSinkMutex);
        sink = gSink;
    }
    if (sink) sink(byte);
}

void Bezel::press(BezelControl c)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool& h = held_[static_cast<int>(c)];
    // A second press of a held control sends nothing, so key auto-repeat or a script press on top
    // of a mouse press gives one press byte.
    if (h) return;
    h = true;
    sendBezelByte(pressByte(c));
}

void Bezel::release(BezelControl c)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool& h = held_[static_cast<int>(c)];
    if (!h) return;
    h = false;
    sendBezelByte(releaseByte(c));
}

void Bezel::tap(BezelControl c)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A tap of a control already held only lets it go.
    bool& h = held_[static_cast<int>(c)];
    if (!h) sendBezelByte(pressByte(c));
    h = false;
    sendBezelByte(releaseByte(c));
}

void Bezel::turn(BezelControl knob, int detents)
{
    if (!isKnob(knob) || detents == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // One byte per detent, at most 1000: turn(Knob1, -3) sends turnByte(Knob1, false) three times.
    const int n = std::min(std::abs(detents), 1000);
    const std::uint8_t b = turnByte(knob, detents > 0);
    for (int i = 0; i < n; ++i) sendBezelByte(b);
}

void Bezel::releaseAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < kBezelControlCount; ++i)
        if (held_[i]) {
            held_[i] = false;
            sendBezelByte(releaseByte(static_cast<BezelControl>(i)));
        }
}

bool Bezel::held(BezelControl c) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return held_[static_cast<int>(c)];
}

}  // namespace host
