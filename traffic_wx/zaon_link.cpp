#include "traffic_wx/zaon_link.h"

ZaonLink* gZaonLink = nullptr;
