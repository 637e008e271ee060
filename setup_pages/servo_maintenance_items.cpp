/*
 * Drives the autopilot maintenance servo lines, all read through the ServoLink published in
 * gServoLink. The button and version items only format what the link reports. The update item runs
 * in this order: start() opens the USB file choice; acceptFile lists only ".dat" files whose
 * header reads; fileChosen reads the whole file, sets the upload state and hands the images to the
 * link. drawValue then shows the link's state text and progress.
 */
#include "setup_pages/servo_maintenance_items.h"

#include "app/menus/main_menu.h"
#include "base/page_id.h"
#include "host/file.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "pfd/servo_link.h"
#include "pfd/servo_link_upgrade_file.h"

#include <cwctype>

namespace {

const ServoLink* servoLinkNow() { return gServoLink.load(kAcquire); }

}  // namespace

std::wstring ServoButtonStatusItem::valueString() const
{
    const ServoLink* link = servoLinkNow();
    // Button 1 (pitch) needs servo 2; buttons 0 and 2 both need servo 3 (roll).
    const int servo = button_ == 1 ? 2 : 3;
    if (link == nullptr || !link->isServoEngaged(servo))
        return L"No Communication";
    if (button_ == 0)
        return host::format(L"Activated %u times", link->rollButtonActivations());
    if (button_ == 1)
        return host::format(L"Activated %u times", link->pitchButtonActivations());
    // Button 2 shows only bit value 4 of the reported button bits, not a count.
    return host::format(L"%s", (link->buttonBits() & 4u) != 0 ? L"Pushed" : L"Released");
}

void ServoButtonStatusItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueString());
}

bool ServoVersionItem::isEnabled()
{
    const ServoLink* link = servoLinkNow();
    // A version of 255 counts as not yet reported, so the line is grey.
    return link != nullptr && link->isServoEngaged(servo_) && link->version(servo_) < 255;
}

void ServoVersionItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // Without a link nothing is drawn.
    if (const ServoLink* link = servoLinkNow())
        drawValueText(dc, valueRect, host::format(L"%u", static_cast<unsigned>(link->version(servo_))));
}

ServoSoftwareUpdateItem::ServoSoftwareUpdateItem(const wchar_t* label, int servo)
    : ActionItem(label), servo_(servo), choice_(std::make_unique<UsbFileChoice>(this))
{
}

ServoSoftwareUpdateItem::~ServoSoftwareUpdateItem() = default;

std::wstring ServoSoftwareUpdateItem::stateText(int state, int progress) { return servoUploadStateText(state, progress); }

bool ServoSoftwareUpdateItem::busy() const
{
    const ServoLink* link = servoLinkNow();
    if (link == nullptr)
        return false;
    const int state = link->uploadState(servo_);
    // Busy from reading through sending, or while the link still holds images for this servo, so
    // start() never opens a second browser over a pending update.
    return (state >= kServoUploadReading && state <= kServoUploadSending) || link->hasFirmwareImages(servo_);
}

void ServoSoftwareUpdateItem::start()
{
    if (busy())
        return;
    choice_->open();
}

bool ServoSoftwareUpdateItem::acceptFile(const std::wstring& fullPath, std::wstring& description)
{
    // Strips the directory on either separator. The extension is lowercased before the compare, so
    // "FW.DAT" is accepted.
    const std::size_t slash = fullPath.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? fullPath : fullPath.substr(slash + 1);
    if (name.size() < 4)
        return false;
    std::wstring extension = name.substr(name.size() - 4);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if (extension != L".dat")
        return false;
    host::File file = host::File::open(fullPath, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!file.isOpen())
        return false;
    ServoFirmwareImage* header = nullptr;
    // Only the header is read here. The list is freed on both paths, including a failed read that
    // left a partial result.
    if (!readServoUpgradeFileHeader(&header, file) || header == nullptr) {
        freeServoFirmwareImages(header);
        return false;
    }
    description = host::format(L"Version %u", static_cast<unsigned>(header->version));
    freeServoFirmwareImages(header);
    return true;
}

void ServoSoftwareUpdateItem::fileChosen(const std::wstring& fullPath)
{
    // The set-up page comes back first, so the update line is visible while the file is read.
    setCurrentPage(PageId::SetupPage);
    showPageMenu();
    ServoLink* link = gServoLink.load(kAcquire);
    if (link == nullptr)
        return;
    // The state shows reading before the file is opened and stays at bad file on any failure.
    link->setUploadState(servo_, kServoUploadReading);
    host::File file = host::File::open(fullPath, host::Access::read, host::Share::read, host::Disposition::openExisting);
    ServoFirmwareImage* head = nullptr;
    if (!file.isOpen() || !readServoUpgradeFile(&head, file) || head == nullptr) {
        freeServoFirmwareImages(head);
        link->setUploadState(servo_, kServoUploadBadFile);
        return;
    }
    link->setUploadState(servo_, kServoUploadPreparing);
    // The image list is handed to the link here and is not freed in this item.
    link->setFirmwareImages(servo_, head);
}

void ServoSoftwareUpdateItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const ServoLink* link = servoLinkNow();
    // With no link, state 0 and progress 0 give the idle text.
    const int state = link != nullptr ? link->uploadState(servo_) : 0;
    const int progress = link != nullptr ? link->uploadProgress(servo_) : 0;
    drawValueText(dc, valueRect, stateText(state, progress));
}
