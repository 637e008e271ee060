/*
 * Implements an event in auto- or manual-reset mode. Waiters queue in FIFO order as Waiter entries
 * that live on their own wait call's stack, linked through prev and next under the mutex. set
 * hands an auto event straight to the first waiter without leaving it signalled, and releases
 * every waiter of a manual one. pulse releases the same way but always leaves the event unset.
 */
#include "host/event.h"

namespace host {

Event::Event(EventReset mode, bool initiallySet) : mode_(mode), signalled_(initiallySet) {}

Event::~Event() = default;

void Event::enqueue(Waiter& w)
{
    w.prev = tail_;
    w.next = nullptr;
    if (tail_) tail_->next = &w;
    else head_ = &w;
    tail_ = &w;
    ++count_;
}

void Event::unlink(Waiter& w)
{
    if (w.prev) w.prev->next = w.next;
    else head_ = w.next;
    if (w.next) w.next->prev = w.prev;
    else tail_ = w.prev;
    w.prev = w.next = nullptr;
    --count_;
}

void Event::releaseFirst()
{
    if (!head_) return;
    Waiter& w = *head_;
    unlink(w);
    w.released = true;
    // All waiters share cv_, so all wake, and each goes back to waiting unless its own entry was
    // released.
    cv_.notify_all();  // each waiter checks its own entry
}

void Event::releaseAll()
{
    if (!head_) return;
    while (head_) {
        Waiter& w = *head_;
        unlink(w);
        w.released = true;
    }
    cv_.notify_all();
}

WaitResult Event::wait(std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_);
    if (signalled_) {
        if (mode_ == EventReset::Auto) signalled_ = false;
        return WaitResult::Signalled;
    }
    if (timeoutMs == 0) return WaitResult::TimedOut;
    Waiter w;
    enqueue(w);
    if (waitFor(cv_, lock, timeoutMs, [&w] { return w.released; })) return WaitResult::Signalled;
    // Only a timed-out waiter is still linked, since a releaser unlinks what it releases; the
    // entry must leave the list before it goes out of scope.
    unlink(w);
    return WaitResult::TimedOut;
}

void Event::set()
{
    std::lock_guard<std::mutex> lock(m_);
    if (mode_ == EventReset::Manual) {
        signalled_ = true;
        releaseAll();
    } else if (head_) {
        releaseFirst();
    } else {
        signalled_ = true;
    }
}

void Event::reset()
{
    std::lock_guard<std::mutex> lock(m_);
    signalled_ = false;
}

void Event::pulse()
{
    std::lock_guard<std::mutex> lock(m_);
    if (mode_ == EventReset::Manual) releaseAll();
    else releaseFirst();
    signalled_ = false;
}

bool Event::isSet() const
{
    std::lock_guard<std::mutex> lock(m_);
    return signalled_;
}

std::uint32_t Event::waiting() const
{
    std::lock_guard<std::mutex> lock(m_);
    return count_;
}

}  // namespace host
