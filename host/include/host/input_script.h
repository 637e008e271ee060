#pragma once
// Bezel input scripts: the headless stand-in for a person at the keys (host option
// --host-input=FILE; the window plays the script in window mode too).
//
// One command a line; blank lines and text from '#' on are ignored; words are separated by
// spaces or tabs; names are not case-sensitive.
//
//   at MS tap CONTROL          press and let go at once
//   at MS press CONTROL        hold a soft key or push a knob ...
//   at MS release CONTROL      ... and let it go
//   at MS hold CONTROL T       press, and let go T ms later (a long push: hold knob1 3000)
//   at MS turn KNOB N          N detents: +N (or N) forward, -N back; 1 to 1000 either way
//   at MS both T               push knob 1, then knob 2 while it is held; let both go T ms later
//   at MS snapshot             write a PNG snapshot of the screen
//   at MS close                close the window as a person would (the program shuts down)
//   at MS wait KEY LABEL       hold the script until the soft key KEY (F1..F5) shows LABEL (words
//                              compared without regard to case and spacing: "wait F5 exit"), or
//                              until the column of knob KEY (knob1, knob2) frames the function
//                              LABEL, the one the knob works ("wait knob1 RNG"); LABEL "-" waits
//                              until nothing shows there (no key label, no function framed). The
//                              steps after it move later by as long as the wait took
//
// MS is the time in milliseconds after the window's loop started, on the layer's clock (0 to
// 1,000,000,000). CONTROL is a soft key F1..F5 (also key1..key5, left to right) or a knob;
// KNOB is knob1 (also left) or knob2 (also right). Lines need not be in time order: commands run
// in time order, and in line order within the same millisecond. A script whose keys wait for what
// the screen shows does not depend on how fast the machine is: a loaded machine only runs it later.
//
// A script with any bad line is refused as a whole; the message names the file, the line and
// what is wrong.

#include "host/bezel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ScriptStep {
    enum class Kind { Press, Release, Tap, Turn, Snapshot, Close, Wait };
    std::uint64_t atMs = 0;
    Kind kind = Kind::Tap;
    BezelControl control = BezelControl::Key1;
    int detents = 0;  // Turn
    int line = 0;     // the script line it came from
    std::string label;  // Wait: the label, lower case, words one space apart ("-": nothing)
    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

class InputScript {
public:
    // Parses script text. On a bad line returns false, leaves the script empty and puts
    // "<name> line N: <what>" in error.
    bool parse(const std::string& text, const std::string& name, std::string& error);
    // Reads and parses a file (at most 1 MiB).
    bool load(const std::string& path, std::string& error);

    // The steps, holds and both-knob pushes expanded into presses and releases, in time order.
    const std::vector<ScriptStep>& steps() const { return steps_; }

    // Playing: the steps due at elapsedMs that have not been handed out yet, up to a due wait,
    // which is not handed out: waiting() then names it until endWait.
    std::vector<ScriptStep> takeDue(std::uint64_t elapsedMs);
    // The wait the script is held at, or null.
    const ScriptStep* waiting() const;
    // The wait is over at elapsedMs: the steps after it move later by as long as it took.
    void endWait(std::uint64_t elapsedMs);
    // How much later than written the script runs at elapsedMs: what its waits took, the one it is
    // held at now included.
    std::uint64_t lateMs(std::uint64_t elapsedMs) const;
    // Time of the next step not yet handed out; false when all are done or the script waits.
    bool nextDue(std::uint64_t& atMs) const;
    bool finished() const { return next_ >= steps_.size(); }

private:
    std::vector<ScriptStep> steps_;
    std::size_t next_ = 0;
    std::uint64_t shiftMs_ = 0;  // how much later than written the steps now run
    bool waiting_ = false;
};

// Whether a label as the screen shows it matches a wait's label (lower case, one space apart;
// "-" matches a label with no words).
bool keyLabelMatches(const std::wstring& shown, const std::string& wanted);

// How a script names a control in what it says: "F1".."F5", "knob1", "knob2".
std::string controlName(BezelControl c);

// Runs one step on a bezel (Snapshot and Close are for the window and do nothing here).
void applyToBezel(const ScriptStep& step, Bezel& bezel);

}  // namespace host
