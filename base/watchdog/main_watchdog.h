#pragma once
// The UI thread's watchdog registration ("Main") and the watchdog's start and stop, as the
// start-up, the frame and the shut-down use them.

class WatchdogClient;

// The UI thread's client, named "Main"; null when it could not be made.
extern WatchdogClient* gMainWatchdogClient;

// Start-up step 2: creates the watchdog, then the "Main" client for the calling thread.
void startMainWatchdog();
// Heartbeat = the watchdog clock, time-out 30000 ms, critical time-out 60000 ms.
void watchMainThread();
// Heartbeat, time-out and critical time-out 0: the UI thread is not watched.
void unwatchMainThread();
// Shut-down step 16: deletes the client (it unregisters itself), then the watchdog.
void stopMainWatchdog();
