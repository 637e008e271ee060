#pragma once
// The set-up pages' state that the frame reads, and the draw entries the frame calls.

#include <atomic>

namespace host { class DrawContext; }

class SetupPage;

// Set when a setting was changed on the set-up pages and not yet saved (the settings menu's
// banner; the frame applies the change once the pilot has left the set-up pages).
extern std::atomic<int> gSettingsModified;
// The set-up page that receives the set-up soft keys and is drawn; the true-airspeed
// corrections page (null before the set-up tree is built).
extern std::atomic<SetupPage*> gCurrentSetupPage;
extern SetupPage* gTasCorrectionsPage;

// The settings menu, while the page is SettingsMenu.
void drawSettingsMenu(host::DrawContext& dc);
// The current set-up page, for the set-up page ids.
void drawCurrentSetupPage(host::DrawContext& dc);
