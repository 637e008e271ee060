#pragma once
// The top of the set-up tree: the set-up pages listed by title, with a cursor. It owns its pages.

#include <atomic>
#include "host/geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace host { class DrawContext; }

class SetupPage;

class SettingsMenu {
public:
    SettingsMenu(int left, int top, int right, int bottom) : left_(left), top_(top), right_(right), bottom_(bottom) {}
    virtual ~SettingsMenu();
    SettingsMenu(const SettingsMenu&) = delete;
    SettingsMenu& operator=(const SettingsMenu&) = delete;

    // Appends a page and its title (ignored when either is null); the menu owns the page.
    void addPage(SetupPage* page, const wchar_t* title);
    // The cursor moves to the next / previous listed page when there is one.
    void selectNext();
    void selectPrevious();
    // Activates the listed page at the cursor, when there is one.
    void openSelected();
    void draw(host::DrawContext& dc);

    int pageCount() const { return static_cast<int>(pages_.size()); }
    SetupPage* page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    const wchar_t* title(int index) const { return titles_.at(static_cast<std::size_t>(index)); }
    int cursor() const { return cursor_.load(std::memory_order_relaxed); }
    int firstRow() const { return firstRow_.load(std::memory_order_relaxed); }
    // The pages shown now, in order ("A/P Maintenance" only while the servo link has both ports).
    std::vector<int> listedPages() const;

private:
    bool isListed(int index) const;

    std::vector<SetupPage*> pages_;
    std::vector<const wchar_t*> titles_;
    int left_, top_, right_;
    [[maybe_unused]] int bottom_;
    // The knobs move these on the key panel's thread while the frame draws the menu.
    std::atomic<int> cursor_{0};
    std::atomic<int> firstRow_{0};
    int rows_ = 10;
};

// The one settings menu (null before the set-up tree is built).
extern SettingsMenu* gSettingsMenu;
