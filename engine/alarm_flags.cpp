/*
 * Defines the global alarm words and the helpers that keep each summary word in step with the
 * words it combines.
 */
#include "engine/alarm_flags.h"

#include "host/memory_order.h"

#include <new>

AlarmFlags gAlarmFlags;

void clearAlarmFlags()
{
    // Start-up and tests only: no alarm runs while the words are rebuilt.
    gAlarmFlags.~AlarmFlags();
    new (&gAlarmFlags) AlarmFlags();
}

void writeConditionWords(AlarmWord& own, bool holds, const AlarmWord& other, AlarmWord& either)
{
    own.store(holds ? 1 : 0, kRelaxed);
    // Recomputed from both conditions on each write, so either drops to 0 only once the other
    // condition is 0 too.
    either.store(holds || other.load(kRelaxed) != 0 ? 1 : 0, kRelaxed);
}

void writeAcknowledgedSet(AlarmWord& own, bool acknowledged, const AlarmWord& low, const AlarmWord& high,
                          AlarmWord& combined)
{
    own.store(acknowledged ? 1 : 0, kRelaxed);
    combined.store(low.load(kRelaxed) != 0 || high.load(kRelaxed) != 0 ? 1 : 0, kRelaxed);
}
