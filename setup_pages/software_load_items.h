#pragma once
// The software load lines:
//
//  - "Load AHRS-1 Software" / "Load AHRS-2 Software" (AhrsSoftwareLoadItem, unit 0 or 1): after YES
//    the soft keys ask "Load from USB or last EFIS update?"; USB opens the file chooser on the USB
//    drive ("SELECT UPGRADE FILE", only AHRS software files with their versions), LAST takes
//    "\FlashFX Disk\AHRSUp.dat" once it matched its checksum file "\FlashFX Disk\CHECKSUM\AHRSUp.dat".
//    The unit's upload then drives the line's state and progress (states 2 to 15).
//  - "Load ARINC Software" (ArincSoftwareLoadItem): reloads the ARINC module's program from the
//    internal flash on the ARINC loader's worker and shows the loader's state.
//  - "Load EFIS Software" (EfisSoftwareLoadItem): opens the display's own upgrade page.

#include "base/file_browser.h"
#include "setup_pages/action_item.h"
#include "setup_pages/ahrs_item_support.h"

#include <atomic>
#include <cstdint>
#include <string>

inline constexpr wchar_t kAhrsLastUpgradePath[] = L"\\FlashFX Disk\\AHRSUp.dat";
inline constexpr wchar_t kAhrsLastUpgradeChecksumPath[] = L"\\FlashFX Disk\\CHECKSUM\\AHRSUp.dat";
inline constexpr char kAhrsLoadBrowserTitle[] = "SELECT UPGRADE FILE";

class AhrsSoftwareLoadItem final : public ActionItem, public FileBrowserClient {
public:
    // States the item sets itself (2 to 15 come from the unit's upload).
    static constexpr int kIdle = 0;
    static constexpr int kPreparing = 1;
    static constexpr int kFileNotFound = 256;
    static constexpr int kFileUnreadable = 257;
    static constexpr int kAnotherLoadRunning = 258;

    AhrsSoftwareLoadItem(const wchar_t* label, int unit)
        : ActionItem(label), unit_(unit), fileChoice_(this, kAhrsLoadBrowserTitle)
    {
    }
    ~AhrsSoftwareLoadItem() override;

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring valueDisplayText() const;
    bool isHidden() override;
    // The knob does not start a load; YES opens the source menu.
    void increment() override {}
    void start() override;
    bool busy() const override;
    bool ignoresSelectWhileBusy() const override { return true; }

    // USB: the file chooser on the USB drive.
    void chooseFile();
    // LAST: the AHRS software of the last display upgrade, after its checksum check.
    void loadLast();
    // describeFile: ".dat" files that are AHRS software files with a B, C or M record, described
    // "Version " and their versions (B / C / M).
    bool acceptFile(const std::wstring& fullPath, std::wstring& description) override;
    void fileChosen(const std::wstring& fullPath) override;
    // Reads the file and hands it to the unit's upload. missingGives: the state a missing file gives.
    void loadAhrsSoftware(const std::wstring& path, int missingGives);

    int unit() const { return unit_; }
    int loadState() const { return status_.load(std::memory_order_acquire); }
    float progress() const { return progress_.load(std::memory_order_relaxed); }
    // The words the unit's upload drives (state and percent).
    std::atomic<std::int32_t>& loadStateWord() { return status_; }
    FileBrowser* browser() const { return fileChoice_.browser(); }

private:
    int unit_;
    std::atomic<std::int32_t> status_{0};
    std::atomic<float> progress_{0.0f};
    UsbFileChoice fileChoice_;
};

// The item whose load source (USB or LAST) is being asked; null when none.
extern std::atomic<AhrsSoftwareLoadItem*> gAhrsLoadItem;

// "Version 1.2 / 34": the versions of the B, C and M records present (minor alone when the major
// is 0), or empty when none is present.
std::wstring describeAhrsUpgradeVersions(struct AhrsUpgradeRecord* list);

class ArincSoftwareLoadItem final : public ActionItem {
public:
    explicit ArincSoftwareLoadItem(const wchar_t* label) : ActionItem(label) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring valueDisplayText() const;
    // Hidden while no ARINC module is configured.
    bool isHidden() override;
    // startArincLoad: ignored in a busy state of the loader.
    void start() override;
    bool busy() const override;
};

// True in the states of an ARINC load under way: 1, 3, 10, 11, 13 and 14.
bool isArincLoadBusyState(int state);

class EfisSoftwareLoadItem final : public ActionItem {
public:
    explicit EfisSoftwareLoadItem(const wchar_t* label) : ActionItem(label) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // Opens the upgrade page (its CANCEL key goes back).
    void start() override;
};
