#include "traffic_wx/wx500.h"

WX500* gWX500 = nullptr;
std::atomic<int> gWx500FieldOfView{0};
