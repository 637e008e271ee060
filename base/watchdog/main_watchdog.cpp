/*
 * Keeps the UI thread's "Main" client over the watchdog's life. The watchdog is made before the
 * client so the client can register with it. On stop, the client is deleted while the watchdog
 * still exists, so it unregisters first.
 */
#include "base/watchdog/main_watchdog.h"

#include "base/watchdog/watchdog.h"
#include "host/thread.h"

#include <new>

WatchdogClient* gMainWatchdogClient = nullptr;

void startMainWatchdog()
{
    createWatchdog();
    gMainWatchdogClient =
        new (std::nothrow) WatchdogClient("Main", host::currentThreadId(), host::kCurrentThreadPseudoHandle);
}

void watchMainThread()
{
    if (WatchdogClient* client = gMainWatchdogClient) client->kick(30000, 60000);
}

void unwatchMainThread()
{
    if (WatchdogClient* client = gMainWatchdogClient) client->unwatch();
}

void stopMainWatchdog()
{
    WatchdogClient* client = gMainWatchdogClient;
    // The global is cleared before the delete, so watch and unwatch calls that follow find null
    // instead of a deleted client.
    gMainWatchdogClient = nullptr;
    delete client;
    destroyWatchdog();
}
