#pragma once
// An action line of the maintenance pages: the pilot pushes the knob, answers YES to
// "<label> -- ARE YOU SURE?", and the action runs (usually on the item's SetupWorker).
//
//  - select: makes the item gPendingConfirmItem, puts up the YES/NO prompt and returns 1
//    (handled). An item whose action runs and that refuses a second start (busy() true and
//    ignoresSelectWhileBusy()) returns 1 without asking.
//  - execute: YES on the prompt; runs start().
//  - increment: turning the value knob starts the action at once (no prompt), as on the unit.
//  - decrement: nothing.
// The state code is one word written by the worker and read by the drawing code without a lock.

#include "settings/read_only_item.h"

#include <atomic>

class ActionItem : public ReadOnlyItem {
public:
    explicit ActionItem(const wchar_t* label) : ReadOnlyItem(label) {}

    int select() override;
    void execute() override { start(); }
    void increment() override { start(); }
    void decrement() override {}

    // Starts the action. Each item says what happens while it already runs.
    virtual void start() = 0;
    // True while the action runs.
    virtual bool busy() const { return false; }
    // True where the item's action ignores the knob push while it runs.
    virtual bool ignoresSelectWhileBusy() const { return false; }

    int state() const { return state_.load(std::memory_order_acquire); }

protected:
    void setState(int s) { state_.store(s, std::memory_order_release); }

private:
    std::atomic<int> state_{0};
};
