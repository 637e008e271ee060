#include "io/pic_programmer.h"

std::atomic<int> gPicFirmwareState{0};

void createPicProgrammer() {}
void destroyPicProgrammer() {}
void drawPicLoaderScreen(host::DrawContext&) {}
