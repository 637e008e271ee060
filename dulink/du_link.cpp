#include "dulink/du_link.h"

std::atomic<DULink*> gDULink{nullptr};
