#pragma once
// Which navigation sources exist twice, so that the NAV MODE list and the annunciators number them
// ("GPS1"/"GPS2", "NAV1"/"NAV2") instead of naming one ("GPS", "VOR"), and which sources exist at
// all. Read from the settings, the receivers' ports and what another display reports over the
// display link (its GPS2, its analog settings, its relayed ARINC and radio data).

// What the other display reports of its sources (all false without a display link).
struct OtherDisplaySources {
    bool gps2 = false;        // it has a GPS2
    bool ext2Analog = false;  // its "Analog EXT2 NAV MODE" is not "Off"
    bool arincGps2 = false;   // it relays ARINC GPS2 data
    // Per NAV receiver (0 NAV1, 1 NAV2): radio, analog or ARINC data of that receiver.
    bool nav[2] = {false, false};
    // Per NAV receiver: one of its analog or ARINC settings names that receiver.
    bool externalNav[2] = {false, false};
};
OtherDisplaySources readOtherDisplaySources();

// A second GPS-type navigator: "Analog EXT2 NAV MODE" set, the other display reports an EXT2
// analog setting or ARINC GPS2 data, "ARINC GPS Input" GPS2 or EXT2 chosen.
bool hasSecondGpsNavigator();
// "Virtual GPS2" on, the GPS2 receiver has a read port, the GPS2 configuration word is 2, the
// other display reports a GPS2, or a second GPS-type navigator exists.
bool hasSecondGps();
// NAV2 is the source, the SL30-2 data path exists, an analog or ARINC setting names NAV2, or the
// other display reports NAV2 data (radio, analog or ARINC).
bool hasSecondNav();
// The GPS2 configuration word of the navigation-source choice. The GPS receivers' set-up keeps no
// such word: 0, so only the other conditions number the sources.
int gps2ConfigurationWord();
