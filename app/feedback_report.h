#pragma once
// The feedback report: the "Quality Feedback Report" page copies the fault log FAULT.LOG,
// compressed and labelled with the program's identity and version, to the USB drive as
// FEEDBACK.DAT (SAVE), or deletes the log from the internal flash (CLEAR, then YES).
//
// FEEDBACK.DAT, in the root folder of the USB drive: the 8-bit header
// "ZUVFEEDBACK[RERUVEZOVUZIVOR](36.00 2018-02-27):" (no line end), then the whole log as one zlib
// stream (default level).
//
// The save runs on its own short-lived thread, "FeedbackSave"; a SAVE while one runs is refused.
// It waits for the drive as long as the page is shown (status 1; leaving the page ends it with
// status 0 and no file). Any failure (no log, the output not created, a header, read, compression
// or write failure, a fault in the thread) gives status 4, closes both files and deletes the
// partial FEEDBACK.DAT: "Save complete" means the whole log is on the stick. The log is opened
// sharing read and write, so a fault record written meanwhile is kept.

#include <atomic>
#include <string>

namespace host { class DrawContext; }

inline constexpr int kFeedbackIdle = 0;
inline constexpr int kFeedbackWaitingForDrive = 1;
inline constexpr int kFeedbackSaving = 2;
inline constexpr int kFeedbackSaved = 3;
inline constexpr int kFeedbackFailed = 4;
inline constexpr int kFeedbackDeleted = 5;
// The log is still there after the delete (a read-only file, a file held open): said so, never
// reported deleted.
inline constexpr int kFeedbackDeleteFailed = 6;

// 0 nothing done yet, 1 waiting for the USB drive, 2 saving, 3 saved, 4 save failed, 5 log deleted,
// 6 delete failed.
extern std::atomic<int> gFeedbackStatus;

// SAVE: starts the save thread unless a save runs already; returns 0.
int saveFeedbackReport(int = 0);
// YES after CLEAR: deletes FAULT.LOG, status 5 (6 when the log is still there afterwards; a missing
// log counts as deleted), the feedback page's keys again; returns 0.
int deleteFeedbackReport(int = 0);
// The save itself (the thread's body).
void feedbackSaveThread();
// True from a SAVE that started a thread until that thread has finished its work.
bool feedbackSaveRunning();

// The header of FEEDBACK.DAT.
std::string feedbackReportHeader();

// The page's text, from the top of the page the frame has cleared to black; then a 200 ms pause.
void drawFeedbackPage(host::DrawContext& dc, int left, int top, int right, int bottom);
