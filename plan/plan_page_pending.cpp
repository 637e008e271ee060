#include "plan/plan_page_pending.h"

// Least form until the import page is built: it has no browsing state.
void resetImportPage() {}
