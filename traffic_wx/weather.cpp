#include "traffic_wx/weather.h"

Weather* gWeather = nullptr;
