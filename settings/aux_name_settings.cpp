/*
 * Defines the engine and analog aux name buffers and their mutex, and copies names into and out of
 * a buffer under that mutex.
 */
#include "settings/aux_name_settings.h"

#include <cstdio>
#include <cstring>

char gAuxName[kEngineAuxCount][kAuxNameSize] = {};
char gAnalogAuxName[kAnalogAuxCount][kAuxNameSize] = {};
std::mutex gAuxNameMutex;

void setAuxName(char* name, const char* text)
{
    std::lock_guard lock(gAuxNameMutex);
    // A null text stores an empty name, and the size bound makes snprintf always end the buffer
    // with a NUL.
    std::snprintf(name, kAuxNameSize, "%.11s", text != nullptr ? text : "");
}

std::string auxNameText(const char* name)
{
    std::lock_guard lock(gAuxNameMutex);
    return std::string(name, strnlen(name, kAuxNameSize));
}
