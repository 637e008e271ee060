/*
 * Keeps the most recently published key and knob labels in one process-wide store behind a mutex,
 * so one thread can publish them while another, such as the window's script check, reads whole
 * copies.
 */
#include "host/shown_key_labels.h"

#include <mutex>

namespace host {
namespace {

struct Shown {
    std::mutex mutex;
    ShownKeyLabels keys;
    ShownKnobLabels knobs;
};

Shown& shown()
{
    static Shown s;
    return s;
}

}  // namespace

void publishShownKeyLabels(const ShownKeyLabels& keys, const ShownKnobLabels& knobs)
{
    Shown& s = shown();
    std::lock_guard lock(s.mutex);
    s.keys = keys;
    s.knobs = knobs;
}

ShownKeyLabels shownKeyLabels()
{
    Shown& s = shown();
    std::lock_guard lock(s.mutex);
    return s.keys;
}

ShownKnobLabels shownKnobLabels()
{
    Shown& s = shown();
    std::lock_guard lock(s.mutex);
    return s.knobs;
}

}  // namespace host
