#pragma once
// Saving a recording to DEMO*.LOG files on the USB drive ("\Hard Disk"), and the names they take:
//   "\Hard Disk\DEMO-YYYYMMDD-hhmmss<part>.LOG" (the local date and time of the recording's start)
//   when "Use Date/Time in Filename" is "Yes" and the start time is known, otherwise
//   "\Hard Disk\DEMO%04u<part>.LOG" with the recorder's file number;
// <part> is empty for a recording's first file and "+1", "+2", ... for its later parts. Files are
// only ever created new: a recording file is never overwritten or deleted (except the incomplete
// file of a write that failed).
#include "host/file.h"
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <cstdint>
#include <string>

// Set when the last save could not write its file completely; cleared by a save that succeeds. The
// recording stays in memory meanwhile and nothing replaces it before it is saved: STOP (offered
// in the idle DEMO list while it is held) and the next limit check try again, and RECORD, a load,
// the automatic start and another display's playback try first (DemoRecorder::saveHeldRecording).
extern std::atomic<int> gDemoSaveFailed;

// Starts the save thread once it has claimed the save: gDemoSaving from 0 to 1, and back to 0 when
// the thread cannot be made. False when it starts nothing: another save runs (it is left alone),
// the thread cannot be made, or `held` is set (the caller saw a failed save's recording held and
// saves that one) and the recording is no longer held once the save is claimed, because another
// save wrote it meanwhile.
bool startDemoSave(int priority = host::kPriorityNormal, bool held = false);
// The save thread's body: waits for the USB drive (PLAY cancels the wait), creates the file and
// writes the recording into it.
void saveDemoThread();
// Cancels a save that still waits for the USB drive (gDemoSaving 1 to 0) and wakes its thread,
// which then ends without writing; the recording stays in memory. False when none waited.
bool cancelWaitingDemoSave();
// Waits for a running save thread (shut-down and tests).
void joinDemoSaveThread();
// Returns once no save runs (woken by the save thread's end; looks again at least once a second).
void waitWhileDemoSaveRuns();
// Save threads waiting for the USB drive right now (tests advance the clock only once one waits).
std::uint32_t demoSavesWaitingForDrive();

// "+%u" with the recorder's file part counter (empty without a recorder).
std::wstring formatDemoPartSuffix();

// The name of one file.
std::wstring demoFileName(bool dateNaming, std::uint32_t startTime, std::uint32_t fileNumber,
                          const std::wstring& suffix);

// The naming rules of one save: picks the part suffix from filePart (first part: none, and the
// file number starts again at 0), then creates the first free name, stepping the part (date
// naming) or the file number (number naming) past names that exist. filePart and fileNumber are
// the recorder's counters, updated as the rules say. Returns the open file (closed on a failure
// other than an existing name) and its name.
host::File createDemoFile(bool dateNaming, std::uint32_t startTime, std::uint32_t& filePart,
                          std::uint32_t& fileNumber, std::wstring& name);

// The automatic start and stop modes of "Automatic Start/Stop".
inline constexpr int kAutoRecordOff = 0;
inline constexpr int kAutoRecordStartAndStop = 1;
inline constexpr int kAutoRecordStartOnly = 2;
inline constexpr int kAutoRecordStopOnly = 3;
// A condition counts once it held for this many records in a row.
inline constexpr int kAutoRecordCount = 15;
// An automatic stop never comes within this time of the start.
inline constexpr std::uint32_t kAutoRecordMinimumMs = 30000;
