#pragma once
// The AHRS software upload as others ask about it. Not built yet: no upload is ever pending.

class AhrsUnit;

// True while a software upload to the unit waits or runs.
inline bool isAhrsSoftwareUpgradePending(const AhrsUnit*) { return false; }
