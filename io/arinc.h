#pragma once
// The ARINC 429 module link as the start-up, the frame and the shut-down use it. Not built yet:
// no module object and no threads.

void createArinc();
void destroyArinc();
void sendArincConfig();
