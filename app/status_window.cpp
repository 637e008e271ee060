/*
 * Holds the STATUS window's shown flag, which starts false, and its last refresh tick, which
 * starts at 0.
 */
#include "app/status_window.h"

std::atomic<bool> gStatusWindowShown{false};
std::atomic<host::Tick> gLastStatusRefreshTick{0};

void refreshStatusMessages() {}
void drawStatusWindow(host::DrawContext&) {}
void clearStatusMessages() {}
