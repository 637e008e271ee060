#pragma once
// The servo lines of the "A/P Maintenance" page: the engage/disengage button tests, the servos'
// software versions and the servo software update state. Roll is servo 3, pitch servo 2.

#include "base/file_browser.h"
#include "settings/read_only_item.h"
#include "setup_pages/action_item.h"
#include "setup_pages/ahrs_item_support.h"

#include <memory>

#include <string>

// Button 0 the roll engage/disengage button, 1 the pitch one, 2 the disengage/CWS button. A servo
// counts as communicating while it was heard within the last 3100 ms, here or, by its state
// reports, on the display that holds the servo link (ServoLink::isServoEngaged).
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

// The servo's software update: its state text from the servo link ("(Change to start)",
// "Sending... 42.3%", "Done", ...). A push asks "ARE YOU SURE?"; YES opens the file browser on
// the USB drive unless an update is under way or an image already waits; the chosen file is read
// into the servo's pending image, which the servo link then sends.
class ServoSoftwareUpdateItem : public ActionItem, public FileBrowserClient {
public:
    ServoSoftwareUpdateItem(const wchar_t* label, int servo);
    ~ServoSoftwareUpdateItem() override;

    // Turning the knob does nothing: a servo update starts only after the question.
    void increment() override {}
    void start() override;
    bool busy() const override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;

    // Names of at least four characters ending in ".dat" whose header reads: "Version %u".
    bool acceptFile(const std::wstring& fullPath, std::wstring& description) override;
    // Back to the set-up page; reads the file into the servo's pending image (state 2), or state 8.
    void fileChosen(const std::wstring& fullPath) override;

    // The text of an update state (progress in thousandths for state 4).
    static std::wstring stateText(int state, int progress);
    int index() const { return servo_; }
    UsbFileChoice& fileChoice() { return *choice_; }

private:
    int servo_;
    std::unique_ptr<UsbFileChoice> choice_;
};
