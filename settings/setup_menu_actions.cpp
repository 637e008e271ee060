#include "settings/setup_menu_actions.h"

int setTrimCalibrationPoint(int) { return 0; }
int nextTrimCalibrationPage(int) { return 0; }
int setupEditSetKey(int) { return 0; }
int auxNameCharKey(int) { return 0; }
int flightIdCharKey(int) { return 0; }
int modeSAddressCharKey(int) { return 0; }
int onEditorSelectKnob(int) { return 0; }
int onEditorCaseKnob(int) { return 0; }
int onEditorSaveKnob(int) { return 0; }
int keepEditedText(int) { return 0; }
int discardEditedText(int) { return 0; }
