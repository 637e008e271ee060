#include "dulink/relayed_traffic.h"

