#include "dulink/demo_recorder.h"

DemoRecorder* gDemoRecorder = nullptr;
std::atomic<int> gDemoRecording{0};
std::atomic<int> gDemoSaving{0};
std::atomic<host::Tick> gDemoSaveStartTick{0};

void createDemoRecorder() {}

void destroyDemoRecorder()
{
    delete gDemoRecorder;
    gDemoRecorder = nullptr;
}

void drawDemoSelectPage(host::DrawContext&, int, int, int, int) {}
