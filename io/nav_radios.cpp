/*
 * Answers the NAV queries for radios 1 and 2 by looking up the radio's RadioLink and calling its
 * accessor. The numbered public functions fix the radio number, and each query shares one helper.
 */
#include "io/nav_radios.h"

#include "io/radio_link.h"

namespace {

RadioLink* sl30(int radio)
{
    // Radio 1 uses gRadioLinks[0] and radio 2 uses gRadioLinks[1]. Any other number, or a slot not
    // yet filled, gives null and the caller fails.
    if (radio != 1 && radio != 2) return nullptr;
    return gRadioLinks[radio - 1].load(std::memory_order_acquire);
}

bool indications(int radio, int& lateral, bool& lateralValid, int& vertical, bool& verticalValid, bool& localizer)
{
    RadioLink* link = sl30(radio);
    if (!link) return false;
    RadioNavIndications in;
    const bool ok = link->getNavIndications(in);
    // The outputs are filled from in whether or not getNavIndications succeeded; only the return
    // value tells the two cases apart.
    lateral = in.cdi2;
    lateralValid = in.navValid != 0;
    vertical = in.vdi2;
    verticalValid = in.glideslopeValid != 0;
    localizer = in.localizer;
    return ok;
}

bool cdi(int radio, int& deviation)
{
    RadioLink* link = sl30(radio);
    return link && link->getCdi(deviation);
}

bool fromTo(int radio, bool& from, bool& to)
{
    RadioLink* link = sl30(radio);
    if (!link) return false;
    int f = 0, t = 0;
    // The result of getFromTo is not checked, so this returns true whenever the radio exists; a
    // nonzero flag reads as set.
    link->getFromTo(f, t);
    from = f != 0;
    to = t != 0;
    return true;
}

bool radials(int radio, int& radialTenths, bool& valid)
{
    RadioLink* link = sl30(radio);
    if (!link) return false;
    int standby = 0;
    bool standbyValid = false;
    // The standby radial and its validity are fetched and then dropped.
    link->getVorRadials(radialTenths, valid, standby, standbyValid);
    return true;
}

bool backCourse(int radio)
{
    RadioLink* link = sl30(radio);
    return link && link->isBackCourse();
}

}  // namespace

bool getNavRadio1Indications(int& lateral, bool& lateralValid, int& vertical, bool& verticalValid, bool& localizer)
{
    return indications(1, lateral, lateralValid, vertical, verticalValid, localizer);
}
bool getNavRadio2Indications(int& lateral, bool& lateralValid, int& vertical, bool& verticalValid, bool& localizer)
{
    return indications(2, lateral, lateralValid, vertical, verticalValid, localizer);
}
bool getNavRadio1Cdi(int& deviation) { return cdi(1, deviation); }
bool getNavRadio2Cdi(int& deviation) { return cdi(2, deviation); }
bool getNavRadio1FromTo(bool& from, bool& to) { return fromTo(1, from, to); }
bool getNavRadio2FromTo(bool& from, bool& to) { return fromTo(2, from, to); }
bool getNavRadio1Radials(int& radialTenths, bool& valid) { return radials(1, radialTenths, valid); }
bool getNavRadio2Radials(int& radialTenths, bool& valid) { return radials(2, radialTenths, valid); }
bool isNavRadio1BackCourse() { return backCourse(1); }
bool isNavRadio2BackCourse() { return backCourse(2); }

bool getActiveNavFrequency(int radio, int& kHz)
{
    RadioLink* link = sl30(radio);
    return link && link->getActiveNavFrequency(kHz);
}
