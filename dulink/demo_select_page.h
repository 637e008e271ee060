#pragma once
// The SELECT DEMO page (PageId SelectDemo) and the DEMO soft key's actions. The page looks for
// DEMO*.LOG files on the internal flash volume, then waits for the USB drive and looks there too,
// lists them (flash files first) and loads the chosen one for playback.
//
// The search threads append to the list under its mutex; the page copies what it draws under the
// same mutex, and an older search thread is joined before the list is emptied.
#include "host/draw_context.h"
#include "menus/menu_item.h"

#include <cstddef>
#include <string>
#include <vector>

// DEMO key: PLAY and CHANGE open the page (cancelling a save that waits for the USB drive).
int openSelectDemoPage(int = 0);
// RECORD: stops a playback, then starts a new recording (after saving a recording whose save
// failed; while that save fails again nothing starts).
int demoRecordKey(int = 0);
// STOP and OFF: stops recording and playback; a recording that ran, or one whose save failed and
// is held, is saved.
int demoStopKey(int = 0);
// CANCEL of the page: back to the page it was opened from.
int cancelDemoSelect(int = 0);
// The page's SELECT knob: code 1 up, 2 down, 3 push (loads the selected file).
int selectDemoKnob(int code);
// The end of a load (or a load that could not start): from SelectDemo back to the remembered page.
void returnFromSelectDemoPage();
// "DEMO": neither recording nor playing "PLAY", "RECORD", "OFF" (shown "OFF"), and "STOP" after
// them while a recording whose save failed is held (it saves that recording); recording only
// "RECORD", "STOP"; playing "PLAY", ["RECORD",] "CHANGE", "STOP" (shown "PLAY"; "CHANGE"
// omitted while the playback is of the recording in memory).
MenuItem* buildDemoMenu();
// The index of the shown "DEMO" choice: 0 while playing or recording, else 2.
int demoMenuChoice(int = 0);
// A chosen recording is no recording (DemoRecordingCheck): the page stays and shows
// "<file name> damaged" below the list until it is opened again or another file is chosen.
void noteDamagedRecording(const std::wstring& fileName);
// The page's line about a damaged recording (empty: none), and its end once a recording loaded.
std::wstring demoSelectNotice();
void clearDemoSelectNotice();

// Search states of the page.
enum DemoSearchState {
    kDemoSearchStart = 0,
    kDemoSearchFlash = 1,
    kDemoSearchFlashDone = 2,
    kDemoSearchWaitUsb = 3,
    kDemoSearchUsb = 4,
    kDemoSearchDone = 5,
};

// Read-outs for tests and the benchmark.
int demoSearchState();
int demoSelectedIndex();
int demoFirstVisibleIndex();
std::vector<std::wstring> demoFileListCopy();
std::size_t demoUsbFileCount();
// Waits for the search thread (tests, shut-down).
void joinDemoSearchThread();
