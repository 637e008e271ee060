/*
 * Start values: the Boot page and each family's default last page.
 */
#include "base/page_id.h"

std::atomic<PageId> gCurrentPage{PageId::Boot};
std::atomic<PageId> gLastPfdPage{PageId::Pfd};
std::atomic<PageId> gLastMapPage{PageId::Map};
std::atomic<PageId> gLastEngPage{PageId::Engine};
