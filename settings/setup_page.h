#pragma once
// A set-up page: a scrolling table of set-up items with a cursor; the pilot edits the item under
// the cursor with the knobs. The page owns its item list.

#include "host/geometry.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace host { class DrawContext; }

class ItemList;
class SetupItem;

class SetupPage {
public:
    // Takes ownership of items (which may be null: an empty page).
    SetupPage(ItemList* items, int left, int top, int right, int bottom);
    virtual ~SetupPage();
    SetupPage(const SetupPage&) = delete;
    SetupPage& operator=(const SetupPage&) = delete;

    virtual void setTitle(const wchar_t* title) { title_ = title; }
    // Shows the page with the set-up page soft keys; it becomes gCurrentSetupPage.
    virtual void activate();
    // Back to the settings menu (gCurrentSetupPage keeps its value).
    virtual void deactivate();
    virtual void draw(host::DrawContext& dc);
    // cursor + 1 while that is below the number of visible items.
    virtual void cursorDown();
    // cursor - 1 while the cursor is above 0.
    virtual void cursorUp();
    virtual void incrementCurrent();
    virtual void decrementCurrent();
    // start: the current item's select, and edit mode when it returns 0 (without a current item,
    // edit mode); otherwise the current item's endEdit and edit mode off.
    virtual void select(bool start);
    // The first status line of the visible items in list order, or none.
    virtual std::optional<std::wstring> statusText();

    const wchar_t* title() const { return title_; }
    ItemList* items() const { return items_.get(); }
    host::Rect rect() const { return {left_, top_, right_, bottom_}; }
    int cursor() const { return cursor_.load(std::memory_order_relaxed); }
    int firstRow() const { return firstRow_.load(std::memory_order_relaxed); }
    int rows() const { return rows_; }
    SetupItem* currentItem() const { return current_.load(std::memory_order_acquire); }
    bool editing() const { return editing_.load(std::memory_order_relaxed); }

    // Scrolling of step 3 of the drawing: the first row follows the cursor.
    void scrollToCursor();

protected:
    // The set-up page soft keys and gCurrentSetupPage (the base activate).
    void showThisPage();
    // Pages that draw their own grid or list keep the cursor and the item the knobs act on.
    void setCursor(int cursor) { cursor_.store(cursor, std::memory_order_relaxed); }
    void setCurrentItem(SetupItem* item) { current_.store(item, std::memory_order_release); }

private:
    const wchar_t* title_ = nullptr;
    std::unique_ptr<ItemList> items_;
    int left_, top_, right_, bottom_;
    // The knobs move these on the key panel's thread while the frame draws the page.
    std::atomic<int> cursor_{0};
    std::atomic<int> firstRow_{0};
    int rows_ = 10;
    std::atomic<SetupItem*> current_{nullptr};
    std::atomic<bool> editing_{false};
};
