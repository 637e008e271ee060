#include "traffic_wx/wx500.h"

WX500* gWX500 = nullptr;
