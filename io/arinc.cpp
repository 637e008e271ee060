#include "io/arinc.h"

void createArinc() {}
void destroyArinc() {}
void sendArincConfig() {}
