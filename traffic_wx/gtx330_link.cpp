#include "traffic_wx/gtx330_link.h"

Gtx330Link* gGtx330Link = nullptr;
