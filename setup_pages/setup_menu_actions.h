#pragma once
// The set-up pages' own keys beyond SAVE, CANCEL and MAIN: SET and PAGE of the calibration and
// table pages, and the name editors' keys.

int setupSetKey(int = 0);
int setupPageKey(int = 0);
// Name editors (Aux name, Flight ID, Mode S address): a character group key gets the index of
// the chosen character.
int auxNameCharKey(int index);
int flightIdCharKey(int index);
int modeSAddressCharKey(int index);
int onEditorSelectKnob(int code);
int onEditorCaseKnob(int code);
int onEditorSaveKnob(int code);
int keepEditedText(int = 0);
int discardEditedText(int = 0);
// The exit action of the "Keep changes?" prompts: back to entry with the cells as they were.
int resumeEditedText(int = 0);
// Digit entry of the orientation-lock code (setup_pages/ahrs_adjustment_page.cpp): the keys "01234"
// and "56789" (index: the key's digit within its group).
int orientationCodeDigitKey(int index);
int orientationCodeHighDigitKey(int index);
int orientationCodePrevDigit(int = 0);
int orientationCodeNextDigit(int = 0);
