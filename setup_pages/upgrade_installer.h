#pragma once
// The display application's installer of upgrade packages (common/upgrade_package.h) and the
// console it writes to.

#include "common/upgrade_package.h"

#include <string_view>

struct UpgradeConsole;

// The application's one status of the running installation.
extern UpgradeStatus gUpgradeStatus;

// Appends one line at the console's next line position (nothing without a console). While a call
// trace hook is installed, each line is also traced as "console: <text>".
void printUpgradeConsole(UpgradeConsole* console, std::wstring_view text);

// Installs the package in file onto "\FlashFX Disk", writing progress to console. A type 6 record
// sets *rebootCoprocessor to 1. Returns 1 when the package was read to its end record with every
// file installed (status 7, event signalled), else 0 (a stop record included). The application
// deletes "\FlashFX Disk\nav.db" once it has installed "Coord.idx", "ID.idx" or "Map.dat" whole.
int installUpgradePackage(UpgradeStatus& status, host::File& file, UpgradeConsole* console, int* rebootCoprocessor);
