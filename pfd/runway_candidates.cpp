/*
 * Keeps the approach's runway candidates in one global array sorted by rank, growing it by one
 * pointer per insertion and freeing every candidate together with its airport reference.
 * insertRunwayCandidate builds the grown array beside the old one and swaps it in only when that
 * succeeds, so a failed allocation leaves the list and its count untouched.
 */
#include "pfd/runway_candidates.h"

#include "navdb/airport_record.h"

#include <mutex>
#include <new>

RunwayCandidateList gRunwayCandidates;

namespace {

// True when a ranks before b.
bool ranksBefore(const RunwayCandidate& a, const RunwayCandidate& b)
{
    if (a.identMatch != b.identMatch) return a.identMatch;
    if (a.windAngle != b.windAngle) return a.windAngle < b.windAngle;
    return a.distance < b.distance;
}

}  // namespace

bool insertRunwayCandidate(RunwayCandidate* candidate)
{
    if (!candidate) return false;
    const int count = gRunwayCandidates.count.load(std::memory_order_relaxed);
    auto** grown = new (std::nothrow) RunwayCandidate*[static_cast<std::size_t>(count) + 1];
    if (!grown) return false;
    // at starts at count, so a candidate that ranks before none of the entries, or ties with all
    // of them, is appended; the strict ranksBefore keeps ties behind the earlier entries.
    int at = count;
    for (int i = 0; i < count; ++i) {
        if (ranksBefore(*candidate, *gRunwayCandidates.items[i])) {
            at = i;
            break;
        }
    }
    for (int i = 0; i < at; ++i) grown[i] = gRunwayCandidates.items[i];
    grown[at] = candidate;
    for (int i = at; i < count; ++i) grown[i + 1] = gRunwayCandidates.items[i];
    delete[] gRunwayCandidates.items;
    gRunwayCandidates.items = grown;
    gRunwayCandidates.count.store(count + 1, std::memory_order_relaxed);
    return true;
}

void freeRunwayCandidates()
{
    const int count = gRunwayCandidates.count.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        RunwayCandidate* c = gRunwayCandidates.items[i];
        if (c && c->airport) c->airport->release();
        delete c;
    }
    delete[] gRunwayCandidates.items;
    gRunwayCandidates.items = nullptr;
    gRunwayCandidates.count.store(0, std::memory_order_relaxed);
    // The selection is reset along with the count, so the knob's index cannot point past an
    // emptied list.
    gRunwayCandidates.selected.store(0, std::memory_order_relaxed);
}

void clearRequestedRunway()
{
    std::lock_guard lock(gRequestedRunway.mutex);
    gRequestedRunway.active = 0;
}
