#pragma once
// The logbook object, created at start-up. Not built yet: an empty object whose page draws
// nothing.

namespace host { class DrawContext; }

class Logbook {
public:
    Logbook() = default;
    virtual ~Logbook() = default;
    Logbook(const Logbook&) = delete;
    Logbook& operator=(const Logbook&) = delete;

    void drawPage(host::DrawContext&, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) {}
    // The flight logic's takeoff and landing events (nothing is logged yet).
    void signalTakeoff() {}
    void signalLanding() {}
    // Fuel added at a refuelling, tenths of a volume unit (the fuel entry's "ADDED"). Nothing is
    // logged yet.
    virtual void addFuel(unsigned tenths) { (void)tenths; }
};

extern Logbook* gLogbook;
