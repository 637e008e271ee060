// The radar pictures of the render thread and the map's weather overlays. Least form: nothing is
// rendered or drawn.
#include "traffic_wx/weather.h"

#include "traffic_wx/tfr_store.h"

