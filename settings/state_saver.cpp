#include "settings/state_saver.h"

StateSaver* gStateSaver = nullptr;

void initStateSaver() {}

void shutdownStateSaver()
{
    delete gStateSaver;
    gStateSaver = nullptr;
}
