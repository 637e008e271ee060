#pragma once
// The servo lines of the "A/P Maintenance" page: the engage/disengage button tests, the servos'
// software versions and the servo software update state. Roll is servo 3, pitch servo 2.

#include "settings/read_only_item.h"
#include "setup_pages/action_item.h"

#include <string>

// Button 0 the roll engage/disengage button, 1 the pitch one, 2 the disengage/CWS button.
class ServoButtonStatusItem : public ReadOnlyItem {
public:
    ServoButtonStatusItem(const wchar_t* label, int button) : ReadOnlyItem(label), button_(button) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring valueString() const;
    int index() const { return button_; }

private:
    int button_;
};

// The servo's reported software version ("%u"); grey while the servo is silent or has not said.
class ServoVersionItem : public ReadOnlyItem {
public:
    ServoVersionItem(const wchar_t* label, int servo) : ReadOnlyItem(label), servo_(servo) {}
    bool isEnabled() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    int index() const { return servo_; }

private:
    int servo_;
};

// The servo's software update: its state text from the servo link ("Sending... 42.3%", "Done",
// ...). YES starts an update unless one is under way or an image already waits.
class ServoSoftwareUpdateItem : public ActionItem {
public:
    ServoSoftwareUpdateItem(const wchar_t* label, int servo) : ActionItem(label), servo_(servo) {}
    void start() override;
    bool busy() const override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // The text of an update state (progress in thousandths for state 4).
    static std::wstring stateText(int state, int progress);
    int index() const { return servo_; }

private:
    int servo_;
};
