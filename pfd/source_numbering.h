#pragma once
// Which navigation sources exist twice, so that the NAV MODE list and the annunciators number them
// ("GPS1"/"GPS2", "NAV1"/"NAV2") instead of naming one ("GPS", "VOR"). Read from the settings and
// the receivers' ports; what another display reports counts once the display link relays it.

// A second GPS-type navigator: "Analog EXT2 NAV MODE" set, "ARINC GPS Input" GPS2 or EXT2 chosen.
bool hasSecondGpsNavigator();
// "Virtual GPS2" on, the GPS2 receiver has a read port, the GPS2 configuration word is 2, or a
// second GPS-type navigator exists.
bool hasSecondGps();
// NAV2 is the source, the SL30-2 data path exists, or an analog or ARINC setting names NAV2.
bool hasSecondNav();
// The GPS2 configuration word of the navigation-source choice. No setting gives it yet: 0.
int gps2ConfigurationWord();
