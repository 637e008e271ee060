#pragma once
// The alarm state words that the engine-limit alarms write and the engine page and its gauge items
// read: condition words (1 while that limit is exceeded, written each time the alarm's condition
// runs), either words (1 while the low or the high condition of the channel holds) and
// acknowledged words (1 from the alarm's acknowledge until its reset).
//
// Every word is atomic: conditions run on the UI thread and wherever the STATUS list is rebuilt,
// acknowledge and reset on the UI, key and link threads, and the engine page reads them unlocked.
// While an alarm is not evaluated its words keep their last values.

#include <atomic>
#include <cstdint>

using AlarmWord = std::atomic<std::uint32_t>;

struct AlarmFlags {
    // Speeds: condition words, the either word, and the high alarm's acknowledged word.
    AlarmWord rpmLow{0}, rpmHigh{0}, rpmAlarm{0}, rpmHighAck{0};
    AlarmWord rpm2Low{0}, rpm2High{0}, rpm2Alarm{0}, rpm2HighAck{0};
    AlarmWord rpm3Low{0}, rpm3High{0}, rpm3Alarm{0}, rpm3HighAck{0};
    AlarmWord n1Low{0}, n1High{0}, n1Alarm{0}, n1HighAck{0};
    AlarmWord n2Low{0}, n2High{0}, n2Alarm{0}, n2HighAck{0};
    AlarmWord n3Low{0}, n3High{0}, n3Alarm{0}, n3HighAck{0};
    // Single-limit channels.
    AlarmWord fuelFlowHigh{0}, fuelFlowAck{0};
    AlarmWord lowFuel{0}, lowFuelAck{0};
    AlarmWord flightTime{0}, flightTimeAck{0};
    AlarmWord carbTemp{0}, carbTempAck{0};
    // Low and high with one acknowledged word written by both alarms.
    AlarmWord coolantLow{0}, coolantHigh{0}, coolantAlarm{0}, coolantAck{0};
    AlarmWord monitorVoltageLow{0}, monitorVoltageHigh{0}, monitorVoltageAlarm{0}, monitorVoltageAck{0};
    AlarmWord busLow[3]{}, busHigh[3]{}, busAlarm[3]{}, busAck[3]{};
    // Three-word acknowledged sets: low, high and the combined word (low or high acknowledged).
    AlarmWord egtLow[9]{}, egtHigh[9]{}, egtAlarm[9]{}, egtLowAck[9]{}, egtHighAck[9]{}, egtAck[9]{};
    AlarmWord chtLow[6]{}, chtHigh[6]{}, chtAlarm[6]{}, chtLowAck[6]{}, chtHighAck[6]{}, chtAck[6]{};
    AlarmWord titLow[2]{}, titHigh[2]{}, titAlarm[2]{}, titLowAck[2]{}, titHighAck[2]{}, titAck[2]{};
    // Auxiliary channels and analog inputs (acknowledged words only while the function is Aux).
    AlarmWord auxLow[6]{}, auxHigh[6]{}, auxAlarm[6]{}, auxAck[6]{};
    AlarmWord analogLow[8]{}, analogHigh[8]{}, analogAlarm[8]{}, analogAck[8]{};
    // The input functions' either and acknowledged words.
    AlarmWord mapAlarm{0}, fuelPressureAlarm{0}, ampAlarm{0}, amp2Alarm{0}, leftFuelAlarm{0}, rightFuelAlarm{0},
        centerFuelAlarm{0}, gearBoxTempAlarm{0}, hydPressure1Alarm{0}, hydPressure2Alarm{0}, waterPressureAlarm{0},
        airPressureAlarm{0}, torqueAlarm{0};
    AlarmWord mapAck{0}, fuelPressureAck{0}, ampAck{0}, amp2Ack{0}, leftFuelAck{0}, rightFuelAck{0},
        centerFuelAck{0}, gearBoxTempAck{0}, hydPressure1Ack{0}, hydPressure2Ack{0}, waterPressureAck{0},
        airPressureAck{0}, torqueAck{0};
};

extern AlarmFlags gAlarmFlags;

// Sets every word back to 0 (start-up state; tests).
void clearAlarmFlags();

// A condition's words: `own` = holds; `either` = holds, or the other condition of the channel.
void writeConditionWords(AlarmWord& own, bool holds, const AlarmWord& other, AlarmWord& either);
// A three-word acknowledged set: `own` = acknowledged; `combined` = low or high set.
void writeAcknowledgedSet(AlarmWord& own, bool acknowledged, const AlarmWord& low, const AlarmWord& high,
                          AlarmWord& combined);
