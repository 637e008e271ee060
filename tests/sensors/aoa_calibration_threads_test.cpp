// test-label: threads
// The ACK of the angle-of-attack calibration racing the AHRS thread's 6 -> 7: whichever comes
// first, the calibration ends at state 0 and its result never reaches the measured-AOA settings.
#include "pfd/aoa_indicator.h"

#include "host/time.h"
#include "sensors/angle_of_attack.h"
#include "settings/float_item.h"
#include "settings/pfd_settings.h"
#include "aoa_calibration_support.h"

#include <gtest/gtest.h>

#include <thread>

TEST(AoaCalibrationRaceTest, AnAckAlwaysWinsOverTheSecondPoint)
{
    createAhrsUnits();
    gAhrsSelectedUnit.store(0);
    FloatItem scaleItem(1254, L"Measured AOA Scale", L"%f", 0.0f, -1000.0f, 1000.0f, 0.0f, &gMeasuredAoaScale);
    FloatItem offsetItem(1255, L"Measured AOA Offset", L"%f", 0.0f, -90.0f, 90.0f, 0.0f, &gMeasuredAoaOffset);
    scaleItem.setValue(1.5f);
    offsetItem.setValue(-2.0f);
    gMeasuredAoaScaleItem = &scaleItem;
    gMeasuredAoaOffsetItem = &offsetItem;

    gAoaCalibrationState.store(0);
    feedAoaCalibrationPoint(2730, 80000);
    gAoaCalibrationState.store(3);
    captureAoaCalibrationPoint();
    ASSERT_EQ(gAoaCalibrationState.load(), 4);
    gAoaCalibrationState.store(0);
    feedAoaCalibrationPoint(910, 40000);

    for (int round = 0; round < 200; ++round) {
        gAoaCalibrationState.store(6);
        std::thread ahrs([] { captureAoaCalibrationPoint(); });
        onAoaAck();
        ahrs.join();
        // The ACK came last or first: state 0 either way, and the settings as the items hold them.
        ASSERT_EQ(gAoaCalibrationState.load(), 0) << round;
        ASSERT_EQ(gMeasuredAoaScale.load(), 1.5f) << round;
        ASSERT_EQ(gMeasuredAoaOffset.load(), -2.0f) << round;
    }
    gMeasuredAoaScaleItem = nullptr;
    gMeasuredAoaOffsetItem = nullptr;
    gMeasuredAoaScale.store(0.0f);
    gMeasuredAoaOffset.store(0.0f);
    gUseMeasuredAoa.store(0);
    destroyAhrsUnits();
}
