#include "setup_pages/servo_maintenance_items.h"

#include "host/format.h"
#include "host/memory_order.h"
#include "pfd/servo_link.h"

namespace {

const ServoLink* servoLinkNow() { return gServoLink.load(kAcquire); }

}  // namespace

std::wstring ServoButtonStatusItem::valueString() const
{
    const ServoLink* link = servoLinkNow();
    const int servo = button_ == 1 ? 2 : 3;
    if (link == nullptr || !link->isServoEngaged(servo))
        return L"No Communication";
    if (button_ == 0)
        return host::format(L"Activated %u times", link->rollButtonActivations());
    if (button_ == 1)
        return host::format(L"Activated %u times", link->pitchButtonActivations());
    return host::format(L"%s", (link->buttonBits() & 4u) != 0 ? L"Pushed" : L"Released");
}

void ServoButtonStatusItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueString());
}

bool ServoVersionItem::isEnabled()
{
    const ServoLink* link = servoLinkNow();
    return link != nullptr && link->isServoEngaged(servo_) && link->version(servo_) < 255;
}

void ServoVersionItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    if (const ServoLink* link = servoLinkNow())
        drawValueText(dc, valueRect, host::format(L"%u", static_cast<unsigned>(link->version(servo_))));
}

std::wstring ServoSoftwareUpdateItem::stateText(int state, int progress)
{
    switch (state) {
    case 1: return L"Reading file...";
    case 2: return L"Preparing for update...";
    case 3: return L"Requesting boot loader...";
    case 4: return host::format(L"Sending... %u.%u%%", static_cast<unsigned>(progress / 10),
                                static_cast<unsigned>(progress % 10));
    case 5: return L"Done";
    case 6: return L"No Communication";
    case 7: return L"Not enough memory in DU";
    case 8: return L"Bad upgrade file";
    case 9: return L"Boot loader not detected";
    case 10: return L"Update failed";
    case 11: return L"Update not compatible";
    default: return L"(Change to start)";
    }
}

bool ServoSoftwareUpdateItem::busy() const
{
    const ServoLink* link = servoLinkNow();
    if (link == nullptr)
        return false;
    const int state = link->uploadState(servo_);
    return (state >= 1 && state <= 4) || link->hasFirmwareImages(servo_);
}

void ServoSoftwareUpdateItem::start()
{
    // The file choice on the USB drive comes with the shared file browser client; until then an
    // update cannot be started from here.
    if (busy())
        return;
}

void ServoSoftwareUpdateItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const ServoLink* link = servoLinkNow();
    const int state = link != nullptr ? link->uploadState(servo_) : 0;
    const int progress = link != nullptr ? link->uploadProgress(servo_) : 0;
    drawValueText(dc, valueRect, stateText(state, progress));
}
