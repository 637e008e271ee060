#pragma once
// What the entry pages call of the legs page's operations and of the import page until those are
// merged: least forms (plan/plan_page_pending.cpp; delete both files once the real ones land).

// The import page's browsing state back to the root of the USB drive.
void resetImportPage();
