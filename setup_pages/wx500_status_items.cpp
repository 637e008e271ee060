/*
 * Builds the detector's set-up lines and reads gWX500 afresh on every call, so each line shows
 * nothing, or stays disabled, while there is no detector. A settings line moves through three
 * phases: select enters editing, endEdit sends the chosen letter and starts waiting, and refresh,
 * run before every draw, returns to showing once the detector agrees or the confirm time runs out.
 * Only in the showing phase does the line follow the detector's report. The status lines format
 * single detector words on each draw, and each line judges whether it is enabled by the age of the
 * data it shows.
 */
#include "setup_pages/wx500_status_items.h"

#include "host/draw_context.h"
#include "host/format.h"
#include "host/time.h"
#include "settings/option_list.h"
#include "traffic_wx/wx500.h"

namespace {

OptionList* wx500ConfigOptions(int index)
{
    // Each value is the letter sent to the detector and also the letter detectorValue reports, so
    // refresh can find the report in the same list; index 0 picks mode, 1 stabilization, and any
    // other index the antenna mount.
    static const int kModeValues[] = {'A', 'B', 'C', 'D', 'E'};
    static const wchar_t* const kModeLabels[] = {L"Weather", L"Noise Monitor", L"Strike Test", L"DEMO", L"Self Test"};
    static const int kStabValues[] = {'D', 'E'};
    static const wchar_t* const kStabLabels[] = {L"Disable", L"Enable"};
    static const int kMountValues[] = {'T', 'B'};
    static const wchar_t* const kMountLabels[] = {L"Top", L"Bottom"};
    switch (index) {
    case 0: return new OptionList(5, kModeValues, kModeLabels);
    case 1: return new OptionList(2, kStabValues, kStabLabels);
    default: return new OptionList(2, kMountValues, kMountLabels);
    }
}

// False while there is no detector, which keeps the settings lines disabled.
bool wx500StatusFreshNow()
{
    const WX500* wx = gWX500;
    return wx != nullptr && wx->statusFresh(host::tick());
}

}  // namespace

Wx500ConfigItem::Wx500ConfigItem(const wchar_t* label, int index)
    : ChoiceItem(0, label, wx500ConfigOptions(index), 0, nullptr), index_(index)
{
}

// The bits are mapped onto the same letters as the option lists: bit 0x10 of status byte 2 gives
// 'E' or 'D', and bit 0x02 of status byte 1 gives 'T' or 'B'.
int Wx500ConfigItem::detectorValue() const
{
    const WX500* wx = gWX500;
    if (wx == nullptr) return 0;
    switch (index_) {
    case 0: return wx->modeLetter();
    case 1: return (wx->statusByte2() & 0x10) ? 'E' : 'D';
    default: return (wx->statusByte1() & 0x02) ? 'T' : 'B';
    }
}

// While editing, refresh leaves the value alone, so the detector's report can't overwrite what the
// pilot is choosing.
int Wx500ConfigItem::select()
{
    phase_.store(kEditing, std::memory_order_relaxed);
    return 0;
}

void Wx500ConfigItem::endEdit()
{
    // Stamped before the command is sent, so the confirm time counts from the send; with no
    // detector the line still waits the full 7000 ms, because detectorValue stays 0.
    commandTick_.store(host::tick(), std::memory_order_relaxed);
    const char chosen = static_cast<char>(value());
    if (WX500* wx = gWX500) {
        switch (index_) {
        case 0: wx->setMode(chosen); break;
        case 1: wx->setStabilization(chosen); break;
        default: wx->setAntennaMount(chosen); break;
        }
    }
    phase_.store(kWaiting, std::memory_order_relaxed);
}

void Wx500ConfigItem::refresh()
{
    // Example: 'B' sent at tick 10000 while the detector keeps reporting 'A'; the line stays red
    // until tick 17000, then shows 'A' again.
    if (phase() == kWaiting &&
        (detectorValue() == value() ||
         host::ageMs(host::tick(), commandTick_.load(std::memory_order_relaxed)) >= kConfirmMs))
        phase_.store(kShowing, std::memory_order_relaxed);
    if (phase() == kShowing) {
        const int reported = detectorValue();
        const int at = list()->indexOfValue(reported);
        // Moves the choice only when the entry found holds exactly the reported letter, so an
        // unknown report leaves the shown choice as it is.
        if (at >= 0 && list()->valueAt(at) == reported) onIndexChanged(at);
    }
}

void Wx500ConfigItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // Runs first so the colour matches the phase this draw uses; the showing phase keeps the
    // default colour.
    refresh();
    if (phase() == kEditing) dc.setTextColour(host::rgb(255, 255, 0));
    else if (phase() == kWaiting) dc.setTextColour(host::rgb(255, 0, 0));
    ChoiceItem::drawValue(dc, valueRect);
}

bool Wx500ConfigItem::isEnabled() { return wx500StatusFreshNow(); }

std::wstring Wx500StatusLineItem::text()
{
    const WX500* wx = gWX500;
    if (wx == nullptr) return L"";
    switch (index_) {
    case 0: {
        // Zero-filled, and at most 6 characters of it are printed.
        char version[kWx500VersionBytes] = {};
        wx->copyVersionText(version);
        return host::format(L"%.6hs", version);
    }
    case 1: {
        const std::uint32_t tenths = wx->detectorHeading();
        // Tenths of a degree: 2345 gives "234.5".
        return host::format(L"%u.%u", tenths / 10u, tenths % 10u);
    }
    case 2:
        return host::format(L"%hs, %hs valid", wx->headingSourceText(), (wx->statusByte1() & 0x04) ? "Low" : "High");
    case 3: {
        const std::uint8_t s = wx->statusByte2();
        // The commas stay even when a field is empty: s = 0x05 gives ",Valid,,SyncA".
        return host::format(L"%hs,%hs,%hs,%hs", (s & 0x08) ? "Flag" : "", (s & 0x04) ? "Valid" : "Invalid",
                            (s & 0x02) ? "SyncR" : "", (s & 0x01) ? "SyncA" : "");
    }
    default:
        return L"";
    }
}

bool Wx500StatusLineItem::isEnabled()
{
    const WX500* wx = gWX500;
    if (wx == nullptr) return false;
    const host::Tick now = host::tick();
    switch (index_) {
    // The version line needs only some version text; the heading line ages its own tick, and the
    // other lines age the status.
    case 0: return wx->versionLength() != 0;
    case 1: {
        const host::Tick t = wx->lastHeadingTick();
        return t != 0 && host::ageMs(now, t) < WX500::kFreshMs;
    }
    default: return wx->statusFresh(now);
    }
}
