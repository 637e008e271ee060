#pragma once
// The full-page editors of the settings that are texts: the aux input names, the Flight ID and
// the Mode S address. The five soft keys carry groups of characters; repeated presses of one key
// step through its group, the knobs move a cell cursor, SAVE writes the text back into the item's
// variable, EXIT asks "Keep changes?". The editors hold their text only while open; the target is
// written only by save().
//
// Threads: the key panel's thread enters letters and moves the cursor while the frame draws the
// page; the cells are read and written under the page's mutex, the rest are atomics.

#include "settings/setup_list_page.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class SettingName;

class TextEditorPage : public SetupListPage {
public:
    static constexpr int kMaxCells = 16;

    TextEditorPage(int cellCount, const wchar_t* title, int left, int top, int right, int bottom);

    // Fills the cells from the target, cursor 0, no group; then the base activate and the menu.
    void activate() override;
    void draw(host::DrawContext& dc) override;
    // Next / previous cell (held within the cells); the next group key starts at its first
    // character and writes into the new cell without moving again.
    void cursorDown() override;
    void cursorUp() override;
    void incrementCurrent() override {}
    void decrementCurrent() override {}

    // A press of soft key `group` (0 to 4) with its letter index: a key other than the last one
    // moves the cursor one cell on first (held at the last cell), then the cell takes the letter.
    void enterLetter(int group, int index);
    // Writes the cells into the target and marks the settings changed.
    virtual void save() = 0;
    // Back from the "Keep changes?" prompt to entry, the cells as they were.
    virtual void resumeEntry();

    int cellCount() const { return cellCount_; }
    int lastGroup() const { return lastGroup_.load(std::memory_order_relaxed); }
    // The cells as they stand (cell count characters).
    std::wstring cells() const;
    // The characters of a group's key now, or null.
    virtual const wchar_t* groupText(int group) const = 0;

protected:
    void setCells(const std::wstring& text);
    virtual void loadTarget() = 0;
    virtual void showEntryMenu() = 0;
    virtual bool isKeepPrompt() const = 0;
    void setLastGroup(int group) { lastGroup_.store(group, std::memory_order_relaxed); }

private:
    const int cellCount_;
    const wchar_t* editorTitle_;
    mutable std::mutex mutex_;
    std::array<wchar_t, kMaxCells> cells_{};
    std::atomic<int> lastGroup_{-1};
};

// "Aux Name Editor": 11 cells, upper and lower case groups; the target is a name setting.
class AuxNameEditorPage final : public TextEditorPage {
public:
    AuxNameEditorPage(int left, int top, int right, int bottom);

    void open(SettingName* target);
    // Leading and trailing blanks dropped, inner ones kept; all blanks store an empty name.
    void save() override;
    void resumeEntry() override;
    // CASE: the first four groups between upper and lower case.
    void toggleCase();
    bool lowerCase() const { return lowerCase_.load(std::memory_order_relaxed); }
    const wchar_t* groupText(int group) const override;

protected:
    void loadTarget() override;
    void showEntryMenu() override;
    bool isKeepPrompt() const override;

private:
    std::atomic<bool> lowerCase_{false};
    std::atomic<SettingName*> target_{nullptr};
};

// "Flight ID Editor": 8 cells over gFlightId.
class FlightIdEditorPage final : public TextEditorPage {
public:
    FlightIdEditorPage(int left, int top, int right, int bottom);
    void open();
    void save() override;
    const wchar_t* groupText(int group) const override;

protected:
    void loadTarget() override;
    void showEntryMenu() override;
    bool isKeepPrompt() const override;
};

// "Mode S Address Editor": 6 hexadecimal digits over a 32-bit word.
class ModeSAddressEditorPage final : public TextEditorPage {
public:
    ModeSAddressEditorPage(int left, int top, int right, int bottom);
    void open(std::atomic<std::uint32_t>* target);
    // enterLetter over the hexadecimal digit groups.
    void enterDigit(int group, int index) { enterLetter(group, index); }
    void save() override;
    const wchar_t* groupText(int group) const override;

protected:
    void loadTarget() override;
    void showEntryMenu() override;
    bool isKeepPrompt() const override;

private:
    std::atomic<std::atomic<std::uint32_t>*> target_{nullptr};
};

// The editor open now (the current set-up page when it is one of the three), or null.
TextEditorPage* currentTextEditor();

extern FlightIdEditorPage* gFlightIdEditorPage;
extern ModeSAddressEditorPage* gModeSAddressEditorPage;
