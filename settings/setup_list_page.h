#pragma once
// A set-up sub-page: opened from another page (a SubmenuItem), it returns to that page.

#include "settings/setup_page.h"

class SetupListPage : public SetupPage {
public:
    using SetupPage::SetupPage;

    // Remembers gCurrentSetupPage, then shows this page.
    void activate() override;
    // The page that opened this one becomes current again, with the set-up page soft keys.
    void deactivate() override;

    SetupPage* previousPage() const { return previous_; }

private:
    SetupPage* previous_ = nullptr;
};
