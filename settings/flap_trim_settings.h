#pragma once
// The flaps and trim calibration: the sensor's reading at each end (and the trims' midpoint) in
// 0.0001 V, and the takeoff-trim marks in percent of the half-scale, edited on the Flaps and Trim
// Calibration page (setup_pages/flaps_trim_calibration_page.h); each word starts at its declared
// default, 0 ("not calibrated", no marks).

#include <atomic>
#include <cstdint>

extern std::atomic<std::int32_t> gFlapsUpVolts;        // "Flaps Up Volts" [473]
extern std::atomic<std::int32_t> gFlapsDownVolts;      // "Flaps Down Volts" [474]
extern std::atomic<std::int32_t> gAileronLeftVolts;    // "Aileron Left Volts" [475]
extern std::atomic<std::int32_t> gAileronMidVolts;     // "Aileron Midpoint Volts" [962]
extern std::atomic<std::int32_t> gAileronRightVolts;   // "Aileron Right Volts" [476]
extern std::atomic<std::int32_t> gElevatorUpVolts;     // "Elevator Up Volts" [477]
extern std::atomic<std::int32_t> gElevatorMidVolts;    // "Elevator Midpoint Volts" [963]
extern std::atomic<std::int32_t> gElevatorDownVolts;   // "Elevator Down Volts" [478]
extern std::atomic<std::int32_t> gRudderLeftVolts;     // "Rudder Left Volts" [871]
extern std::atomic<std::int32_t> gRudderMidVolts;      // "Rudder Midpoint Volts" [964]
extern std::atomic<std::int32_t> gRudderRightVolts;    // "Rudder Right Volts" [872]
extern std::atomic<std::int32_t> gAileronLeftMark;     // "Aileron Left Mark" [483], -100..100
extern std::atomic<std::int32_t> gAileronRightMark;    // "Aileron Right Mark" [484]
extern std::atomic<std::int32_t> gElevatorUpMark;      // "Elevator Up Mark" [485]
extern std::atomic<std::int32_t> gElevatorDownMark;    // "Elevator Down Mark" [486]
extern std::atomic<std::int32_t> gRudderLeftMark;      // "Rudder Left Mark" [873]
extern std::atomic<std::int32_t> gRudderRightMark;     // "Rudder Right Mark" [874]
