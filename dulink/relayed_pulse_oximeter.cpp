#include "dulink/relayed_pulse_oximeter.h"

RelayedPulseOximeter relayedPulseOximeter(int) { return {}; }
