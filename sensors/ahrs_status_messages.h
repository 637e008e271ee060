#pragma once
// The AHRS units' lines of the STATUS window.

// For AHRS-1 then AHRS-2, each while it is current (sending data): one line per condition its last
// packets report. UI thread (the STATUS window's refresh).
void addAhrsStatusMessages();
