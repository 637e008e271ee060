#pragma once
// The AHRS software upload: AhrsUnit::startSoftwareUpgrade queues the records of AHRSUp.dat
// (sensors/ahrs_upgrade_file.h), the unit is asked to restart into its boot loader, and the reader
// thread uploads the image that boot loader takes. Status codes written to the caller's word:
enum AhrsUploadStatus : int {
    kAhrsUploadQueued = 1,
    kAhrsUploadInitiating = 2,
    kAhrsUploadNoBootLoader = 3,
    kAhrsUploadRequestingBoot = 4,
    kAhrsUploadSerialError = 5,
    kAhrsUploadNotActivated = 6,
    kAhrsUploadPreparingMemory = 7,
    kAhrsUploadSending = 8,
    kAhrsUploadTransferError = 9,
    kAhrsUploadExecuting = 10,
    kAhrsUploadNotExecuted = 11,
    kAhrsUploadComplete = 12,
    kAhrsUploadChecksumFailure = 13,
    kAhrsUploadNoRecords = 14,
    kAhrsUploadIncompatible = 15,
};
