#pragma once
// Start-up and shut-down of the display application: every subsystem's long-lived objects are
// made in a fixed order when the main window is created, and deleted in a fixed order after the
// message loop ends. Later creators read globals that earlier ones set (the back buffer, the
// loaded settings, the serial port table), and the watchdog exists before any thread registers.

#include <atomic>
#include <cstdint>

namespace host { class Window; }

// The program's instance value (the host has one program; any value works).
using ProgramInstance = std::uintptr_t;


// Runs once on the UI thread from the window's create message. Returns 0.
int startupApplication(host::Window& window);
// After the message loop: deletes everything in order. Returns exitCode.
int shutdownApplication(ProgramInstance instance, int exitCode);
