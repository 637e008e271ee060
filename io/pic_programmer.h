#pragma once
// The co-processor firmware loader as the start-up and the Boot page use it. Not built yet: the
// state stays 0 (no loader screen).

#include <atomic>

namespace host { class DrawContext; }

// The loader's state; the Boot page shows the loader screen while it is not 0.
extern std::atomic<int> gPicFirmwareState;

void createPicProgrammer();
void destroyPicProgrammer();
void drawPicLoaderScreen(host::DrawContext& dc);
