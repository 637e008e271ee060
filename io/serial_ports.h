#pragma once
// The port router as the start-up, the frame and the shut-down use it. Not built yet: no port
// objects exist and no driver is bound, so the first binding (which ends the Boot page) never
// comes.

#include <atomic>

// Set to make the frame rebind every driver.
extern std::atomic<int> gSerialRebindRequest;

void createSerialPorts();
void destroySerialPorts();
// Start-up binding of the multiplexer link and the co-processor's boot channel (none yet).
void initSerialBindings();
// Binds every configured driver and clears the request (only the clearing yet).
void bindSerialDrivers();
// Detaches the driver of every active input and output code (none are bound yet).
void detachAllActiveCodes();
