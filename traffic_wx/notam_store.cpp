#include "traffic_wx/notam_store.h"
#include "traffic_wx/tfr_store.h"

TfrStore gTfrStore;
host::Mutex gNotamStoreMutex;

const NotamEntry* findNotam(NotamPointKey) { return nullptr; }
bool getNotamPointPosition(NotamPointKey, float*, float*) { return false; }
bool getOverlayPointPosition(NotamPointKey, float*, float*) { return false; }
bool getNotamPointAltitudes(NotamPointKey, int*, int*, bool*) { return false; }
int countNotamPoints() { return 0; }
void forEachNotamPoint(void (*)(NotamPointKey, void*), void*) {}
