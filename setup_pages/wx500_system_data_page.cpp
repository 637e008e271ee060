/*
 * One set-up line chooses a detector maintenance page letter. While drawn, the page asks for that
 * page at intervals and prints the detector's last copy of it below the list.
 */
#include "setup_pages/wx500_system_data_page.h"

#include "host/draw_context.h"
#include "host/format.h"
#include "host/time.h"
#include "settings/choice_item.h"
#include "settings/item_list.h"
#include "settings/option_list.h"
#include "traffic_wx/wx500.h"

#include <mutex>
#include <string>

namespace {

OptionList* wx500SystemDataPages()
{
    static const int kValues[] = {'V', 'C', 'E', 'F'};
    static const wchar_t* const kLabels[] = {L"Software Versions", L"Config Inputs and Heading",
                                             L"Environmental/Power Status", L"Fault Log"};
    return new OptionList(4, kValues, kLabels);
}

}  // namespace

Wx500SystemDataPage::Wx500SystemDataPage(int left, int top, int right, int bottom)
    : SetupListPage(new ItemList(true), left, top, right, bottom)
{
    // The choice writes its letter into selected_, which draw reads, so a new choice is asked for
    // at the next due request, up to 3000 ms later.
    pageItem_ = new ChoiceItem(0, L"Page", wx500SystemDataPages(), 0, &selected_);
    items()->add(pageItem_);
}

void Wx500SystemDataPage::draw(host::DrawContext& dc)
{
    SetupListPage::draw(dc);
    WX500* wx = gWX500;
    if (wx == nullptr) return;
    const host::Tick now = host::tick();
    // The first draw asks at once; after that, draws at 0 and 2999 ms make one request and a draw
    // at 3000 ms makes the next.
    if (!requested_ || host::ageMs(now, requestTick_) >= kRequestEveryMs) {
        requested_ = true;
        requestTick_ = now;
        wx->requestDataPage(static_cast<char>(selected_.load(std::memory_order_relaxed)));
    }
    const int lineHeight = dc.textExtent(L"X").cy;
    // Held through the printing, so the reader thread can't replace the copy in the middle of a
    // draw.
    std::lock_guard<host::Mutex> hold(wx->systemDataMutex());
    const char* copy = wx->systemDataCopy();
    for (int i = 0; i < kLines; ++i)
        dc.drawTextAt(rect().left, kFirstLineY + i * lineHeight, host::format(L"%.24hs", copy + kLineBytes * i));
}
