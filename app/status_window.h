#pragma once
// The STATUS window as the frame and the shut-down use it. Not built yet: never shown.

#include "host/time.h"

#include <atomic>

namespace host { class DrawContext; }

extern std::atomic<bool> gStatusWindowShown;
// Tick of the last refresh of the message list.
extern std::atomic<host::Tick> gLastStatusRefreshTick;

void refreshStatusMessages();
void drawStatusWindow(host::DrawContext& dc);
void clearStatusMessages();
