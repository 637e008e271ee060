#pragma once
// What the "Import" knob function calls of the import page until that is merged: a least form
// (plan/plan_page_pending.cpp; delete both files once the import page lands).

// The import page's browsing state back to the root of the USB drive.
void resetImportPage();
