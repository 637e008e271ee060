// The "Quality Feedback Report" page: what the report is, the keys, the save's outcome and the
// CLEAR prompt, as console lines from the top of the page.
#include "app/feedback_report.h"

#include "app/menus/run_time_menus.h"
#include "host/draw_context.h"
#include "host/text.h"
#include "host/time.h"
#include "setup_pages/upgrade_console.h"

namespace {

// Each entry is broken into lines that fit the screen.
constexpr const char* kPageText[] = {
    "Quality Feedback Report",
    "The EFIS detected an internal condition that may need improvement "
    "and recorded information about it.  You can save this report to a "
    "USB memory stick and e-mail the report to ZUV for analysis.  If you "
    "do not wish to save the report, you can clear it from memory.",
    "-",
    "Push SAVE to write the report to a USB memory stick.",
    "Push CLEAR to delete the report from internal memory.",
    "Push Exit to go to your default page.",
    "-",
};

const char* statusText(int status)
{
    switch (status) {
    case kFeedbackWaitingForDrive: return "Waiting for USB memory stick...";
    case kFeedbackSaving: return "Saving...";
    case kFeedbackSaved: return "Save complete.  Send FEEDBACK.DAT to ZUV.";
    case kFeedbackFailed: return "USB SAVE FAILED";
    case kFeedbackDeleted: return "Feedback report deleted from internal memory.";
    case kFeedbackDeleteFailed: return "FEEDBACK REPORT NOT DELETED";
    default: return nullptr;
    }
}

constexpr std::uint32_t kPagePauseMs = 200;

}  // namespace

void drawFeedbackPage(host::DrawContext& dc, int, int top, int, int)
{
    int position = top;
    for (const char* text : kPageText) drawConsoleWrapped(dc, host::widen(text), position);
    if (const char* status = statusText(gFeedbackStatus.load())) drawConsoleWrapped(dc, host::widen(status), position);
    if (isFeedbackClearPrompt()) drawConsoleLine(dc, L"CLEAR -- Are You Sure?", position);
    host::sleep(kPagePauseMs);
}
