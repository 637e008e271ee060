#pragma once
// The ADSB device object, created at start-up behind its pointer. Not built yet: an empty object
// with no port and no thread.

namespace host { class DrawContext; }
struct MetarReport;

class ADSB {
public:
    ADSB() = default;
    virtual ~ADSB() = default;
    ADSB(const ADSB&) = delete;
    ADSB& operator=(const ADSB&) = delete;
    // True when an input port is attached (never yet).
    bool hasInputPort() const { return false; }
    // True when another display relays its ADS-B data (never yet).
    bool holdsRelayedData() const { return false; }
    // True when the METAR product store holds reports (never yet).
    bool hasMetarReports() const { return false; }
    // The FIS-B METAR list (not built yet: never a report). A found report comes with its count
    // raised; the caller gives it back with MetarStore::release.
    virtual bool hasMetar(const char* station) const
    {
        (void)station;
        return false;
    }
    virtual MetarReport* findMetar(const char* station) const
    {
        (void)station;
        return nullptr;
    }
};

extern ADSB* gAdsb;

// The NOTAM graphics of the FIS-B products on the map (not built yet: nothing is drawn).
void drawNotamGraphics(ADSB* adsb, host::DrawContext& dc);
