#pragma once
// Feeds the selected AHRS unit (unit 0) enough attitude and angle-of-attack packets for one
// calibration point.
#include "sensors/ahrs_combination.h"
#include "sensors/ahrs_protocol.h"
#include "sensors/ahrs_units.h"
#include "ahrs_test_support.h"

inline void feedAoaCalibrationPoint(int pitchWord, int pressure2)
{
    restartAhrsAveraging();
    AttitudeWords w;
    w.pitch = pitchWord;
    w.airspeed = 1500;  // 150 ft/s
    w.altitude = 8000;
    Bytes aoa;
    aoa.push_back(1);
    const int p1 = 100000;
    for (int v : {p1, pressure2}) {
        aoa.push_back(static_cast<std::uint8_t>(v >> 16));  // 24 bits, most significant first
        aoa.push_back(static_cast<std::uint8_t>(v >> 8));
        aoa.push_back(static_cast<std::uint8_t>(v));
    }
    aoa.resize(11, 0);  // the packet length 12 counts the checksum
    const Bytes attitude = attitudePacket(w);
    const Bytes sensor = ahrsTestPacket(kAhrsAoa, aoa);
    for (int i = 0; i < 160; ++i) {
        gAhrsUnits[0]->processReceived(attitude.data(), attitude.size());
        gAhrsUnits[0]->processReceived(sensor.data(), sensor.size());
    }
}
