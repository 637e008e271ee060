#pragma once
// The boot thread's second life: watching the started display program's heartbeat on the
// "watchdog" queue, and restarting the unit when it stops.

#include <cstdint>
#include <string>

namespace kelvo {

// Heartbeats have been seen and none came for this long: the program hangs.
inline constexpr std::uint32_t kHeartbeatSilenceMs = 60000;
// A program that sends no heartbeat this long after its start counts as silent.
inline constexpr std::uint32_t kFirstHeartbeatDeadlineMs = 120000;

// The record appended to FAULT.LOG: "<watchdog>Kelvo:timeout</watchdog>\r\n" or with "broken pipe".
std::string bootWatchdogRecord(bool timeout);

// Watches gStartedProgram. Returns when the queue cannot be created (after destroying the boot
// window), or when the boot program's run ends (requestBootStop). A fault ends the program,
// writes the record and then tries to restart the unit every 10 s.
void monitorWatchdog();

}  // namespace kelvo
