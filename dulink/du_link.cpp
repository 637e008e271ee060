#include "dulink/du_link.h"

DULink* gDULink = nullptr;
