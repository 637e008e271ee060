/*
 * Defines the analog board's navigation words, all zero until the Analog thread writes them, and
 * copies the ones the navigation source needs into one AnalogNavView.
 */
#include "dulink/analog_nav_inputs.h"

#include "base/frame_flags.h"
#include "host/memory_order.h"

std::atomic<std::int32_t> gLocDeviationRaw{0};
std::atomic<std::int32_t> gGsDeviationRaw{0};
std::atomic<std::int32_t> gLocDeviation{0};
std::atomic<std::int32_t> gGsDeviation{0};
std::atomic<int> gLocValid{0};
std::atomic<int> gGsValid{0};
// The empty initializer zeroes all six discretes, so an unassigned input reads false.
std::atomic<int> gAnalogNavDiscretes[kAnalogNavDiscreteCount] = {};
std::atomic<int> gAnalogVorIlsDevAssigned{0};
std::atomic<int> gAnalogVorIlsDev2Assigned{0};
std::atomic<int> gAnalogHdgModeAssigned{0};
std::atomic<int> gAnalogHdgModeSelect{0};
std::atomic<int> gAnalogHdgModeHandled{0};
std::atomic<int> gAnalogHoldSequence{0};

AnalogNavView ownAnalogNav()
{
    auto discrete = [](int entry) { return gAnalogNavDiscretes[entry].load(kRelaxed) != 0; };
    // Each word is loaded on its own with relaxed order, so the view is not one snapshot: a write
    // between two loads can mix old and new values.
    AnalogNavView v;
    v.valid = gAnalogDataValid.load(kRelaxed) != 0;
    // The view takes the scaled deviations (hundredths of a dot), not the Raw counts.
    v.lateralDeviation = gLocDeviation.load(kRelaxed);
    v.lateralValid = gLocValid.load(kRelaxed) != 0;
    v.verticalDeviation = gGsDeviation.load(kRelaxed);
    v.verticalValid = gGsValid.load(kRelaxed) != 0;
    v.ilsTuned = discrete(kNavDiscreteIlsTuned);
    v.gpsActive = discrete(kNavDiscreteGpsActive);
    v.vorIlsActive = discrete(kNavDiscreteVorIlsActive);
    v.ilsTuned2 = discrete(kNavDiscreteIlsTuned2);
    v.gpsActive2 = discrete(kNavDiscreteGpsActive2);
    v.vorIlsActive2 = discrete(kNavDiscreteVorIlsActive2);
    v.hasVorIlsActiveChannel = gAnalogVorIlsDevAssigned.load(kRelaxed) != 0;
    v.hasVorIlsActive2Channel = gAnalogVorIlsDev2Assigned.load(kRelaxed) != 0;
    return v;
}
