#pragma once
// Constants the flight plan's sources share (the test builds compile several of them as one
// translation unit, where file-local copies would clash).

inline constexpr double kPi = 3.14159265358979323846;
