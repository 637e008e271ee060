// unity: alone (its file-local names clash with its neighbours')
#include "pfd/navigation_source.h"
#include "sensors/course_deviation.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_state_values.h"

#include "base/frame_flags.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "dulink/analog_nav_inputs.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "dulink/received_nav_data.h"
#include "dulink/relayed_nav_data.h"
#include "host/memory_order.h"
#include "io/arinc_labels.h"
#include "io/nav_radios.h"
#include "io/radio_link.h"
#include "menus/menu_engine.h"
#include "pfd/advised_runway.h"
#include "pfd/approach_inputs.h"
#include "pfd/lateral_mode.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/pfd_shared.h"
#include "plan/desired_track.h"
#include "plan/map_projection.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/analog_input_settings.h"
#include "settings/nav_source_settings.h"
#include "settings/state_saver.h"

#include <cmath>

namespace {

// A record must stay valid this long to become stable, and a stable record must stay invalid this
// long to lose that.
constexpr std::uint32_t kStableMs = 2000;
// A capture needs its conditions to hold for more than this, so it comes 3000 ms after they start.
constexpr std::uint32_t kCaptureMs = 2999;

// Slots (index = slot - 1).
constexpr int kSlotArincLoc = 0;
// Slot order is the order of preference. chooseCdi returns the first fitting valid record from
// index 0, and updateTimers reports the first stable localizer. Localizer slots therefore come
// before VOR and GPS slots, and within each kind the ARINC slot comes first.
constexpr int kSlotRelayedLoc1 = 1;
constexpr int kSlotRelayedLoc2 = 2;
constexpr int kSlotSl30Loc1 = 3;
constexpr int kSlotSl30Loc2 = 4;
constexpr int kSlotAnalogLoc = 5;
constexpr int kSlotRelayedAnalogLoc = 6;
constexpr int kSlotArincVor = 7;
constexpr int kSlotRelayedVor1 = 8;
constexpr int kSlotRelayedVor2 = 9;
constexpr int kSlotSl30Vor = 10;
constexpr int kSlotAnalogVor = 11;
constexpr int kSlotRelayedAnalogVor = 12;
constexpr int kSlotArincGps = 13;
constexpr int kSlotRelayedArincGps = 14;
constexpr int kSlotAnalogGps = 15;
constexpr int kSlotRelayedAnalogGps = 16;

// The source of the last captured CDI record (private to this logic; UI thread only).
int gLastCapturedSource = -1;
// Set by writeCdi and read by superviseApproach in the same frame; false when no captured record
// was written.
bool gCapturedSourceChanged = false;

bool fresh(host::Tick now, const ReceivedNavValue& v)
{
    return isNavValueFresh(now, v.tick.load(kRelaxed));
}

bool freshValid(host::Tick now, const ReceivedNavValue& v)
{
    return v.valid.load(kRelaxed) && fresh(now, v);
}

// 2 gives NAV2 and every other value NAV1; callers that must tell 0 from 1 check the setting
// themselves.
int navOfSetting(int setting) { return setting == 2 ? kNavNav2 : kNavNav1; }

// Resets the data fields of a record, keeping its timers and capture state.
void clearData(NavSourceRecord& r)
{
    // Kind, source, the stable and captured flags and the timers are not touched here; the fill
    // functions set kind and source, and updateTimers the rest.
    r.valid = false;
    r.analog = false;
    r.lateralDeviation = 0;
    r.verticalDeviation = 0;
    r.lateralValid = false;
    r.verticalValid = false;
    r.from = false;
    r.to = false;
    r.courseReminder = false;
    r.frequency = 0;
}

// A received value as a whole number (truncated toward zero); false for a value that is not a
// number or lies beyond any deviation, bearing or frequency, so that bad data never shows.
bool wholeValue(double v, int& out)
{
    // On false, out is left as it was. Example: 12.7 gives 12, -12.7 gives -12, and 3e9 or a
    // non-number gives false.
    if (!std::isfinite(v) || std::fabs(v) >= 1e9) return false;
    out = static_cast<int>(v);
    return true;
}

// One set of VOR/ILS data as the slots read it: each value with whether it is valid and fresh.
struct VorIlsReading {
    bool frequencyOk = false;
    double frequency = 0.0;  // kHz
    bool localizerOk = false;
    double localizer = 0.0;
    bool glideslopeOk = false;
    double glideslope = 0.0;
    bool bearingOk = false;
    double bearing = 0.0;
};

// A relayed copy.
VorIlsReading readVorIls(host::Tick now, const ReceivedVorIls& d)
{
    // Each value is copied whether or not it is valid and fresh; the Ok flags decide.
    VorIlsReading r;
    r.frequencyOk = freshValid(now, d.frequency);
    r.frequency = d.frequency.value.load(kRelaxed);
    r.localizerOk = freshValid(now, d.localizer);
    r.localizer = d.localizer.value.load(kRelaxed);
    r.glideslopeOk = freshValid(now, d.glideslope);
    r.glideslope = d.glideslope.value.load(kRelaxed);
    r.bearingOk = freshValid(now, d.omnibearing);
    r.bearing = d.omnibearing.value.load(kRelaxed);
    return r;
}

// This display's own ARINC data, with the fresh flags of this frame.
VorIlsReading readArincVorIls()
{
    const ArincData& d = gArincData;
    VorIlsReading r;
    r.frequencyOk = d.navFrequencyValid.load(kRelaxed) && d.navFrequencyFresh.load(kRelaxed);
    r.frequency = d.navFrequencyKhz.load(kRelaxed);
    r.localizerOk = d.locValid.load(kRelaxed) && d.locFresh.load(kRelaxed);
    r.localizer = d.locDeviation.load(kRelaxed);
    r.glideslopeOk = d.gsValid.load(kRelaxed) && d.gsFresh.load(kRelaxed);
    r.glideslope = d.gsDeviation.load(kRelaxed);
    r.bearingOk = d.vorBearingValid.load(kRelaxed) && d.vorBearingFresh.load(kRelaxed);
    r.bearing = d.vorBearing.load(kRelaxed);
    return r;
}

void fillLocalizer(NavSourceRecord& r, const VorIlsReading& d, int source, bool usable)
{
    // An unusable record still carries its kind and source, with valid false.
    clearData(r);
    r.kind = kNavKindLocalizer;
    r.source = source;
    int khz = 0;
    // The frequency must be valid, fresh, whole and a localizer frequency; otherwise the record
    // stays invalid.
    if (!usable || !d.frequencyOk || !wholeValue(d.frequency, khz) || !isLocalizerFrequency(khz)) return;
    r.valid = true;
    // wholeValue runs first, so the deviation is stored even when its valid flag fails.
    r.lateralValid = wholeValue(d.localizer, r.lateralDeviation) && d.localizerOk;
    r.verticalValid = wholeValue(d.glideslope, r.verticalDeviation) && d.glideslopeOk;
    r.frequency = khz;
}

// The VOR geometry: bearing p (degrees) against course c (degrees); the deviation angle in
// degrees, with the TO/FROM flags.
double vorAngle(double p, double c, bool& to, bool& from)
{
    // x is the bearing minus the course, folded to -180 up to 180. Example: bearing 30 and course
    // 10 give 20, which is within 90, so TO with 20.
    const double x = std::fmod(p + 540.0 - c, 360.0) - 180.0;
    if (std::fabs(x) <= 90.0) {
        to = true;
        from = false;
        return x;
    }
    to = false;
    from = true;
    // Beyond 90 degrees the flag is FROM, measured against the reciprocal with the sign reversed.
    // Example: bearing 200 and course 10 give -170 first, then 550 - 380 = 170, minus 180 = -10.
    return std::fmod((c + 540.0) - (p + 180.0), 360.0) - 180.0;
}

void fillVor(NavSourceRecord& r, const VorIlsReading& d, int source, bool usable)
{
    clearData(r);
    r.kind = kNavKindVor;
    r.source = source;
    if (!usable || !d.bearingOk || !std::isfinite(d.bearing)) return;
    // Selected course from radians to degrees, at 57.295776 degrees per radian.
    const double course = static_cast<double>(gSelectedCourse.load(kRelaxed)) * 57.295776;
    bool to = false, from = false;
    const double angle = vorAngle(d.bearing, course, to, from);
    // 20 units per degree: 2.5 degrees gives 50. A non-number course gives a non-number angle and
    // an invalid record.
    if (!wholeValue(angle * 20.0, r.lateralDeviation)) return;
    r.valid = true;
    r.to = to;
    r.from = from;
    r.lateralValid = true;
    // A whole glideslope value is copied but never marked valid for a VOR.
    wholeValue(d.glideslope, r.verticalDeviation);
    r.verticalValid = false;
    // The frequency is 0 when it is not valid, fresh or whole.
    if (!d.frequencyOk || !wholeValue(d.frequency, r.frequency)) r.frequency = 0;
}

// One set of GPS deviation data: each value with whether it is fresh.
struct GpsReading {
    bool crossTrackOk = false;
    float crossTrack = 0.0f;  // nm
    bool lateralScaleOk = false;
    float lateralScale = 0.0f;
    bool verticalOk = false;
    float vertical = 0.0f;
    bool verticalScaleOk = false;
    float verticalScale = 0.0f;
};

GpsReading readGps(host::Tick now, const ReceivedGpsDeviation& d)
{
    GpsReading r;
    // GPS values carry no valid flag; freshness alone decides.
    r.crossTrackOk = fresh(now, d.crossTrack);
    r.crossTrack = d.crossTrack.value.load(kRelaxed);
    r.lateralScaleOk = fresh(now, d.lateralFullScale);
    r.lateralScale = d.lateralFullScale.value.load(kRelaxed);
    r.verticalOk = fresh(now, d.verticalDeviation);
    r.vertical = d.verticalDeviation.value.load(kRelaxed);
    r.verticalScaleOk = fresh(now, d.verticalFullScale);
    r.verticalScale = d.verticalFullScale.value.load(kRelaxed);
    return r;
}

GpsReading readArincGps(host::Tick now)
{
    const ArincData& d = gArincData;
    GpsReading r;
    // Each ARINC GPS value is judged by its own label's tick.
    r.crossTrackOk = arincTickFresh(now, d.crossTrackTick);
    r.crossTrack = d.crossTrack.load(kRelaxed);
    r.lateralScaleOk = arincTickFresh(now, d.lateralScaleTick);
    r.lateralScale = d.lateralScale.load(kRelaxed);
    r.verticalOk = arincTickFresh(now, d.verticalDeviationTick);
    r.vertical = static_cast<float>(d.verticalDeviation.load(kRelaxed));
    r.verticalScaleOk = arincTickFresh(now, d.verticalScaleTick);
    r.verticalScale = d.verticalScale.load(kRelaxed);
    return r;
}

void fillGps(NavSourceRecord& r, const GpsReading& d, int source, bool usable)
{
    clearData(r);
    r.kind = kNavKindGps;
    r.source = source;
    if (!usable) return;
    // A full scale of 0 or less gives no deviation (no division by zero).
    if (d.crossTrackOk && d.lateralScaleOk && d.lateralScale > 0.0f) {
        // Cross track over full scale, times -200, so the sign is reversed: 0.5 nm against a 1.0
        // nm full scale gives -100.
        const double v = static_cast<double>(d.crossTrack) / d.lateralScale * -200.0;
        if (std::isfinite(v) && std::fabs(v) < 1e9) {
            r.lateralDeviation = static_cast<int>(v);
            r.lateralValid = true;
        }
    }
    if (d.verticalOk && d.verticalScaleOk && d.verticalScale > 0.0f) {
        // The value is scaled by -200 and truncated to int before dividing by the full scale; the
        // 2e9 bound keeps that conversion in range. Example: 50 with full scale 100 gives -10000,
        // then -100.
        const double scaled = static_cast<double>(d.vertical) * -200.0;
        if (std::isfinite(scaled) && std::fabs(scaled) < 2e9) {
            const double v = static_cast<double>(static_cast<int>(scaled)) / d.verticalScale;
            if (std::fabs(v) < 1e9) {
                r.verticalDeviation = static_cast<int>(v);
                r.verticalValid = true;
            }
        }
    }
    // Valid when either deviation is valid.
    r.valid = r.lateralValid || r.verticalValid;
}

AnalogNavView relayedAnalogNav(const AnalogNavBlock& b)
{
    AnalogNavView v;
    // Each field is a separate atomic load into a plain view.
    v.valid = b.valid.load(kRelaxed);
    v.lateralDeviation = b.lateralDeviation.load(kRelaxed);
    v.lateralValid = b.lateralValid.load(kRelaxed);
    v.verticalDeviation = b.verticalDeviation.load(kRelaxed);
    v.verticalValid = b.verticalValid.load(kRelaxed);
    v.ilsTuned = b.ilsTuned.load(kRelaxed);
    v.gpsActive = b.gpsActive.load(kRelaxed);
    v.vorIlsActive = b.vorIlsActive.load(kRelaxed);
    v.ilsTuned2 = b.ilsTuned2.load(kRelaxed);
    v.gpsActive2 = b.gpsActive2.load(kRelaxed);
    v.vorIlsActive2 = b.vorIlsActive2.load(kRelaxed);
    v.hasVorIlsActiveChannel = b.hasVorIlsActiveChannel.load(kRelaxed);
    v.hasVorIlsActive2Channel = b.hasVorIlsActive2Channel.load(kRelaxed);
    return v;
}

// The analog block's localizer case: which source it names, or -1 when not usable.
int analogLocalizerSource(const AnalogNavView& b, int vorIlsSetting, int ext2Setting)
{
    // Example: setting 1 with ILS tuned and no active channel gives NAV1; setting 1 with the
    // active channel off gives -1, and ext2 is not consulted.
    if (!b.valid) return -1;
    if (vorIlsSetting == 1 || vorIlsSetting == 2) {
        // The active flag counts only when the block has that channel.
        if (b.ilsTuned && (!b.hasVorIlsActiveChannel || b.vorIlsActive)) return navOfSetting(vorIlsSetting);
        return -1;
    }
    // The second input is used only when the VOR/ILS setting is neither 1 nor 2.
    if (ext2Setting == 1 || ext2Setting == 2) {
        if (b.ilsTuned2 && (!b.hasVorIlsActive2Channel || b.vorIlsActive2)) return navOfSetting(ext2Setting);
    }
    return -1;
}

int analogVorSource(const AnalogNavView& b, int navSource, int vorIlsSetting, int ext2Setting)
{
    if (!b.valid) return -1;
    if (vorIlsSetting == 1 || vorIlsSetting == 2) {
        // A VOR record needs the nav source now selected, VOR/ILS active and no ILS tuned; unlike
        // the localizer case, the active flag is needed even without its channel.
        if (navSource == navOfSetting(vorIlsSetting) && b.vorIlsActive && !b.ilsTuned) return navSource;
        return -1;
    }
    if ((ext2Setting == 1 || ext2Setting == 2) && navSource == navOfSetting(ext2Setting) && b.vorIlsActive2 &&
        !b.ilsTuned2)
        return navSource;
    return -1;
}

void fillAnalog(NavSourceRecord& r, const AnalogNavView& b, int kind, int source)
{
    clearData(r);
    r.kind = kind;
    // A source below 0 keeps the record's previous source and leaves the record invalid.
    r.source = source < 0 ? r.source : source;
    if (source < 0) return;
    r.valid = true;
    r.analog = true;
    r.lateralDeviation = b.lateralDeviation;
    r.verticalDeviation = b.verticalDeviation;
    r.lateralValid = b.lateralValid;
    // VOR records never carry vertical guidance and always ask for the course reminder.
    r.verticalValid = kind == kNavKindVor ? false : b.verticalValid;
    r.courseReminder = kind == kNavKindVor;
}

// Step 2 and the relayed analog rule of steps 3 and 4.
void relayedAnalogWins(NavSourceRecord& local, const NavSourceRecord& relayed, bool anyFlag)
{
    // With anyFlag, lateral or vertical guidance counts; without it, only lateral guidance counts.
    const bool localNone = anyFlag ? !local.lateralValid && !local.verticalValid : !local.lateralValid;
    const bool relayedSome = anyFlag ? relayed.lateralValid || relayed.verticalValid : relayed.lateralValid;
    // The own analog record is dropped when both records are valid, name the same source, the own
    // one has no guidance and the relayed one has some, so chooseCdi moves on to the relayed slot
    // after it. Example: own analog localizer valid with neither deviation valid, relayed with a
    // valid lateral deviation: the own record becomes invalid.
    if (local.valid && relayed.valid && localNone && relayedSome && local.source == relayed.source) local.valid = false;
}

// The SL30 getters the localizer slot of a radio needs (each takes that radio's own mutex).
Sl30NavReadings readSl30Localizer(int radio)
{
    Sl30NavReadings in;
    // The getter fills the out fields, and its result becomes indications.
    in.indications = radio == 1 ? getNavRadio1Indications(in.lateral, in.lateralValid, in.vertical, in.verticalValid,
                                                          in.localizer)
                                : getNavRadio2Indications(in.lateral, in.lateralValid, in.vertical, in.verticalValid,
                                                          in.localizer);
    // The frequency comes from a separate getter; hasFrequency holds its result.
    in.hasFrequency = getActiveNavFrequency(radio, in.frequency);
    return in;
}

// The SL30 getters the VOR slot needs by the "SL30 OBS Source" setting.
Sl30NavReadings readSl30Vor(int radio, int obsSource)
{
    Sl30NavReadings in;
    in.hasFrequency = getActiveNavFrequency(radio, in.frequency);
    // obsSource 1 reads the radio's CDI deviation and FROM/TO; any other value reads its radials.
    if (obsSource == 1) {
        in.cdi = radio == 1 ? getNavRadio1Cdi(in.cdiDeviation) : getNavRadio2Cdi(in.cdiDeviation);
        in.fromTo = radio == 1 ? getNavRadio1FromTo(in.from, in.to) : getNavRadio2FromTo(in.from, in.to);
    } else {
        in.radials = radio == 1 ? getNavRadio1Radials(in.radialTenths, in.radialValid)
                                : getNavRadio2Radials(in.radialTenths, in.radialValid);
    }
    return in;
}

// Localizer slots are built whatever the selected nav source, so localizer stability and capture
// are also tracked while a GPS source is selected.
void buildLocalizerSlots(host::Tick now)
{
    NavSourceRecord* t = gNavSourceRecords;
    const int arincSetting = gArincVorIlsInputs.load(kRelaxed);
    // The ARINC localizer is usable only with the ARINC VOR/ILS setting 1 or 2, and is named after
    // that setting.
    fillLocalizer(t[kSlotArincLoc], readArincVorIls(), navOfSetting(arincSetting), arincSetting == 1 || arincSetting == 2);
    // Relayed localizers are usable when their copy is present.
    fillLocalizer(t[kSlotRelayedLoc1], readVorIls(now, gRelayedVorIls[0]), kNavNav1,
                  gRelayedVorIls[0].present.load(kRelaxed));
    fillLocalizer(t[kSlotRelayedLoc2], readVorIls(now, gRelayedVorIls[1]), kNavNav2,
                  gRelayedVorIls[1].present.load(kRelaxed));

    for (int radio = 1; radio <= 2; ++radio) {
        // Both radios are read every frame.
        buildSl30LocalizerRecord(t[radio == 1 ? kSlotSl30Loc1 : kSlotSl30Loc2], readSl30Localizer(radio),
                                 radio == 1 ? kNavNav1 : kNavNav2);
    }

    const int analogSetting = gAnalogVorIlsInputs.load(kRelaxed);
    const int ext2 = gAnalogExt2NavMode.load(kRelaxed);
    const AnalogNavView own = ownAnalogNav();
    // The own and the relayed analog blocks each decide their source by their own settings.
    fillAnalog(t[kSlotAnalogLoc], own, kNavKindLocalizer, analogLocalizerSource(own, analogSetting, ext2));
    const AnalogNavView relayed = relayedAnalogNav(gRelayedAnalogNav);
    fillAnalog(t[kSlotRelayedAnalogLoc], relayed, kNavKindLocalizer,
               analogLocalizerSource(relayed, gRelayedAnalogNav.analogVorIlsInputs.load(kRelaxed),
                                     gRelayedAnalogNav.analogExt2NavMode.load(kRelaxed)));
    // For localizers vertical guidance counts too (anyFlag true).
    relayedAnalogWins(t[kSlotAnalogLoc], t[kSlotRelayedAnalogLoc], true);
}

void buildVorSlots(host::Tick now, int navSource)
{
    NavSourceRecord* t = gNavSourceRecords;
    const int arincSetting = gArincVorIlsInputs.load(kRelaxed);
    // ARINC VOR data is usable only when the selected source is the NAV receiver that the setting
    // names.
    const bool arincUsable = (navSource == kNavNav1 && arincSetting == 1) || (navSource == kNavNav2 && arincSetting == 2);
    fillVor(t[kSlotArincVor], readArincVorIls(), navOfSetting(arincSetting), arincUsable);
    // Relayed VORs are usable only for the selected NAV receiver.
    fillVor(t[kSlotRelayedVor1], readVorIls(now, gRelayedVorIls[0]), kNavNav1, navSource == kNavNav1);
    fillVor(t[kSlotRelayedVor2], readVorIls(now, gRelayedVorIls[1]), kNavNav2, navSource == kNavNav2);

    const bool nav = navSource == kNavNav1 || navSource == kNavNav2;
    Sl30NavReadings sl30;
    // The radio is read only for a NAV source; otherwise default readings go to
    // buildSl30VorRecord, which leaves the record invalid.
    if (nav) sl30 = readSl30Vor(navSource == kNavNav1 ? 1 : 2, gSl30ObsSource.load(kRelaxed));
    buildSl30VorRecord(t[kSlotSl30Vor], sl30, navSource);

    const int analogSetting = gAnalogVorIlsInputs.load(kRelaxed);
    const int ext2 = gAnalogExt2NavMode.load(kRelaxed);
    const AnalogNavView own = ownAnalogNav();
    fillAnalog(t[kSlotAnalogVor], own, kNavKindVor, nav ? analogVorSource(own, navSource, analogSetting, ext2) : -1);
    const AnalogNavView relayed = relayedAnalogNav(gRelayedAnalogNav);
    fillAnalog(t[kSlotRelayedAnalogVor], relayed, kNavKindVor,
               nav ? analogVorSource(relayed, navSource, gRelayedAnalogNav.analogVorIlsInputs.load(kRelaxed),
                                     gRelayedAnalogNav.analogExt2NavMode.load(kRelaxed))
                   : -1);
    // For VOR only lateral guidance counts.
    relayedAnalogWins(t[kSlotAnalogVor], t[kSlotRelayedAnalogVor], false);
    if (!nav) t[kSlotSl30Vor].valid = t[kSlotAnalogVor].valid = t[kSlotRelayedAnalogVor].valid = false;
}

void buildGpsSlots(host::Tick now, int navSource)
{
    NavSourceRecord* t = gNavSourceRecords;
    const bool gps = navSource == kNavGps1 || navSource == kNavGps2;
    const int arincGps = gArincGpsInput.load(kRelaxed);
    // ARINC GPS is usable only when its setting names the selected GPS.
    const bool arincUsable = gps && ((arincGps == 1 && navSource == kNavGps1) || (arincGps == 2 && navSource == kNavGps2));
    fillGps(t[kSlotArincGps], readArincGps(now), navSource, arincUsable);
    // Relayed copy 1 for GPS2 and 0 otherwise; it is usable for either GPS.
    fillGps(t[kSlotRelayedArincGps], readGps(now, gRelayedGpsDeviation[navSource == kNavGps2 ? 1 : 0]), navSource, gps);

    // The analog source is the selected GPS when the block's active flag for that side is on, else
    // -1.
    auto analogGps = [&](const AnalogNavView& b) {
        if (!gps || !b.valid) return -1;
        const bool active = navSource == kNavGps1 ? b.gpsActive : b.gpsActive2;
        return active ? navSource : -1;
    };
    const AnalogNavView own = ownAnalogNav();
    const AnalogNavView relayed = relayedAnalogNav(gRelayedAnalogNav);
    fillAnalog(t[kSlotAnalogGps], own, kNavKindGps, analogGps(own));
    fillAnalog(t[kSlotRelayedAnalogGps], relayed, kNavKindGps, analogGps(relayed));
    // Both analog GPS records take the selected source even when invalid, which fillAnalog does
    // not do for -1, so relayedAnalogWins compares them alike.
    t[kSlotAnalogGps].source = t[kSlotRelayedAnalogGps].source = navSource;
    relayedAnalogWins(t[kSlotAnalogGps], t[kSlotRelayedAnalogGps], true);
}

void updateTimers(host::Tick now, int navSource)
{
    const int mode = gApproachMode.load(kRelaxed);
    const bool armed = gApproachExecuted.load(kRelaxed) != 0;
    const bool external = gNavModeSource.load(kRelaxed) == 1;
    bool stableFound = false;
    for (NavSourceRecord& r : gNavSourceRecords) {
        // VOR records never become stable or captured; their timers are left alone.
        if (r.kind == kNavKindVor) continue;
        if (!r.valid) {
            // A stable record keeps its status through 2000 ms of invalid data before losing it;
            // an unstable one restarts its valid timer. A capture always ends at once.
            if (r.stable) {
                if (r.invalidSince == 0) r.invalidSince = now;
                if (host::ageMs(now, r.invalidSince) >= kStableMs) {
                    r.validSince = 0;
                    r.stable = false;
                }
            } else {
                r.validSince = 0;
            }
            r.captureSince = 0;
            r.captured = false;
        } else {
            // A valid frame resets the invalid timer, so a dropout shorter than 2000 ms costs
            // nothing. Example: valid from t = 0, stable from t = 2000.
            r.invalidSince = 0;
            if (!r.stable) {
                if (r.validSince == 0) r.validSince = now;
                if (host::ageMs(now, r.validSince) >= kStableMs) r.stable = true;
            }
        }
        if (r.valid) {
            // Localizer records capture in LOC, ILS or LOC-REV, and GPS records in GPSV.
            const bool kindMatches = (r.kind == kNavKindLocalizer &&
                                      (mode == kApproachLoc || mode == kApproachIls || mode == kApproachLocReverse)) ||
                                     (r.kind == kNavKindGps && mode == kApproachGpsv);
            // With the nav mode source external (1), the record must also come from the selected
            // source.
            const bool condition = armed && kindMatches && r.stable && (!external || r.source == navSource);
            if (!condition) {
                r.captureSince = 0;
                r.captured = false;
            } else if (!r.lateralValid || r.lateralDeviation < -199 || r.lateralDeviation > 199) {
                r.captureSince = 0;
            } else {
                if (r.captureSince == 0) r.captureSince = now;
                // Example: the conditions hold from t = 1000, so with whole milliseconds the
                // record is captured at t = 4000.
                if (host::ageMs(now, r.captureSince) > kCaptureMs) r.captured = true;
            }
        }
        // The first stable localizer in slot order names gStableLocalizerSource; with none, that
        // source keeps its old value.
        if (!stableFound && r.kind == kNavKindLocalizer && r.stable) {
            stableFound = true;
            gStableLocalizerSource.store(r.source, kRelaxed);
        }
    }
    gLocalizerStable.store(stableFound ? 1 : 0, kRelaxed);
}

const NavSourceRecord* chooseCdi(int navSource)
{
    const bool gps = navSource == kNavGps1 || navSource == kNavGps2;
    const bool showGps = gShowGpsCdiLocGs.load(kRelaxed) != 0;
    for (const NavSourceRecord& r : gNavSourceRecords) {
        if (!r.valid) continue;
        // A record from the selected source wins wherever it comes in slot order, unless an
        // earlier record qualifies.
        if (r.source == navSource) return &r;
        // With GPS selected, a captured localizer also qualifies, and while gShowGpsCdiLocGs is
        // off so does any NAV1 record; the first in slot order wins.
        if (gps && ((r.kind == kNavKindLocalizer && r.captured) || (!showGps && r.source == kNavNav1))) return &r;
    }
    return nullptr;
}

void writeCdi(const NavSourceRecord* r)
{
    CdiOutput& c = gCdi;
    // Reset on each call; set below only when a captured record is written.
    gCapturedSourceChanged = false;
    // With no record every field is cleared except source and kind, which keep their last values.
    if (!r) {
        c.found.store(false, kRelaxed);
        c.isLocalizer.store(false, kRelaxed);
        c.lateralDeviation.store(0, kRelaxed);
        c.verticalDeviation.store(0, kRelaxed);
        c.lateralValid.store(false, kRelaxed);
        c.verticalValid.store(false, kRelaxed);
        c.analog.store(false, kRelaxed);
        c.from.store(false, kRelaxed);
        c.to.store(false, kRelaxed);
        c.showOnPfdScales.store(false, kRelaxed);
        c.frequency.store(0, kRelaxed);
        c.courseReminder.store(0, kRelaxed);
        return;
    }
    const bool localizer = r->kind == kNavKindLocalizer;
    // LOC-REV flips the sign of a localizer's lateral deviation.
    const bool reverse = localizer && gApproachMode.load(kRelaxed) == kApproachLocReverse;
    c.source.store(r->source, kRelaxed);
    c.kind.store(r->kind, kRelaxed);
    c.isLocalizer.store(localizer, kRelaxed);
    c.lateralDeviation.store(reverse ? -r->lateralDeviation : r->lateralDeviation, kRelaxed);
    c.verticalDeviation.store(r->verticalDeviation, kRelaxed);
    c.lateralValid.store(r->lateralValid, kRelaxed);
    c.verticalValid.store(r->verticalValid, kRelaxed);
    c.analog.store(r->analog, kRelaxed);
    c.from.store(r->from, kRelaxed);
    c.to.store(r->to, kRelaxed);
    bool show = false;
    // A localizer shows on the flight display's scales only once it is stable; VOR and GPS follow
    // their display settings.
    if (localizer) show = r->stable;
    else if (r->kind == kNavKindVor) show = gShowVorCdiLocalizer.load(kRelaxed) != 0;
    else show = gShowGpsCdiLocGs.load(kRelaxed) != 0;
    c.showOnPfdScales.store(show, kRelaxed);
    // GPS records show no frequency.
    c.frequency.store(r->kind == kNavKindGps ? 0 : r->frequency, kRelaxed);
    if (!r->courseReminder) c.courseReminder.store(0, kRelaxed);
    else if (c.courseReminder.load(kRelaxed) == 0) c.courseReminder.store(2, kRelaxed);
    c.found.store(true, kRelaxed);
    if (r->captured) {
        // A captured record whose source differs from the last captured one flags a change for
        // superviseApproach.
        gCapturedSourceChanged = r->source != gLastCapturedSource;
        gLastCapturedSource = r->source;
        // The approach receiver follows the captured record.
        gApproachNavSource.store(r->source, kRelaxed);
    }
}

void cancelApproach(int reason, host::Tick now)
{
    // The reason is stored before the approach goes off and the tick after; superviseApproach
    // passes 0 in the localizer cases and 1 in the GPSV ones.
    gApproachCancelReason.store(reason, kRelaxed);
    selectApproachOff();
    gApproachCancelTick.store(now, kRelaxed);
}

// During the capture actions only the GPS channels of the link are looked up.
bool rollSteeringFreshFor(int navSource, bool gpsChannelsOnly, host::Tick now)
{
    const int arincGps = gArincGpsInput.load(kRelaxed);
    const int arincVor = gArincVorIlsInputs.load(kRelaxed);
    // ARINC roll steering counts only when the ARINC GPS input is set and the source matches the
    // ARINC GPS or VOR/ILS setting.
    const bool matches = (navSource == kNavGps1 && arincGps == 1) || (navSource == kNavGps2 && arincGps == 2) ||
                         (navSource == kNavNav1 && arincVor == 1) || (navSource == kNavNav2 && arincVor == 2);
    if (arincGps != 0 && matches) {
        if (arincTickFresh(now, gArincData.rollSteeringTick)) return true;
    }
    int channel = -1;
    // GPS1 and GPS2 map to relayed channels 0 and 1.
    if (navSource == kNavGps1) channel = 0;
    else if (navSource == kNavGps2) channel = 1;
    else if (!gpsChannelsOnly) {
        // A NAV source takes the first relayed channel whose receiver is 0 for NAV1 or 1 for NAV2;
        // gpsChannelsOnly skips this search.
        const int want = navSource == kNavNav1 ? 0 : navSource == kNavNav2 ? 1 : -2;
        for (int i = 0; i < kRelayedRollSteeringChannels; ++i) {
            if (gRelayedRollSteering[i].navReceiver.load(kRelaxed) == want) {
                channel = i;
                break;
            }
        }
    }
    if (channel < 0) return false;
    const host::Tick t = gRelayedRollSteering[channel].tick.load(kRelaxed);
    // A tick of 0 is never fresh.
    return t != 0 && isNavValueFresh(now, t);
}

void captureActions(int mode, host::Tick now)
{
    // Set first, so from the next frame superviseApproach watches the capture instead of waiting
    // for it.
    gApproachCaptured.store(1, kRelaxed);
    const int cdiSource = gCdi.source.load(kRelaxed);
    if (gLateralApMode.load(kRelaxed) && mode != kApproachGpsv) {
        // NAV2's course when the CDI comes from NAV2, else NAV1's.
        const float course = gNavSourceCourses[cdiSource == kNavNav2 ? kCourseSlotNav2 : kCourseSlotNav1].load(kRelaxed);
        float heading;
        // Without a valid position the heading bug is used; with one, track plus variation,
        // wrapped to 0 up to 2 pi.
        if (!gPositionValid.load(kRelaxed)) {
            heading = gHeadingBug.load(kRelaxed);
        } else {
            heading = static_cast<float>(std::fmod(static_cast<double>(gMagneticVariation.load(kRelaxed)) +
                                                       gTrack.load(kRelaxed) + kTwoPi,
                                                   kTwoPi));
        }
        // Folded to -pi..pi before the magnitude: 350 against 010 is 20 degrees, not 340.
        float angle = std::fabs(foldAngle(heading - course));
        // Clamped to 20 degrees (0.349 rad) up to 90 (pi/2); a non-number fails the first test and
        // becomes 20. Example: heading 350 and course 010 fold to -20, giving 20; heading 005 and
        // course 010 give 5, which is raised to 20.
        if (!(angle >= 0.34906587f)) angle = 0.34906587f;
        if (angle > 1.5707964f) angle = 1.5707964f;
        gLocInterceptAngle.store(angle, kRelaxed);
        gLocInterceptActive.store(true, kRelaxed);
    } else {
        gLocInterceptActive.store(false, kRelaxed);
    }
    if (gAnalogHdgModeAssigned.load(kRelaxed)) gAnalogHdgModeSelect.store(1, kRelaxed);
    int lateral = kLateralModeEnav;
    // GPSV clears the heading bug state and flies GNAV when GPS roll steering is fresh, else ENAV
    // like the localizer approaches.
    if (mode == kApproachGpsv) {
        gHeadingBugState.store(0, kRelaxed);
        if (rollSteeringFreshFor(gNavSource.load(kRelaxed), true, now)) lateral = kLateralModeGnav;
    }
    // The mode is set without a servo request.
    setLateralMode(lateral, 1, 0);
    refreshMenuChoice(&getLateralChoice);
    gLateralModeTick.store(now, kRelaxed);
    // A localizer capture also switches the nav source to the NAV receiver the CDI comes from.
    if (mode != kApproachGpsv) {
        if (cdiSource == kNavNav2) selectNavSourceNav2();
        else selectNavSourceNav1();
        refreshMenuChoice(&getNavSourceChoice);
        gNavSourceAutoTick.store(now, kRelaxed);
    }
}

void superviseApproach(const NavSourceRecord* chosen, host::Tick now)
{
    const int mode = gApproachMode.load(kRelaxed);
    // With no approach the captured flag is cleared for the next one.
    if (mode == kApproachOff) {
        gApproachCaptured.store(0, kRelaxed);
        return;
    }
    // A localizer approach whose localizer is no longer stable is cancelled with reason 0.
    if ((mode == kApproachLoc || mode == kApproachIls || mode == kApproachLocReverse) &&
        !gLocalizerStable.load(kRelaxed)) {
        cancelApproach(0, now);
        return;
    }
    // GPSV is cancelled with reason 1 when GPS no longer shows on the flight display's scales.
    if (mode == kApproachGpsv && !(gCdi.showOnPfdScales.load(kRelaxed) && gCdi.kind.load(kRelaxed) == kNavKindGps)) {
        cancelApproach(1, now);
        return;
    }
    if (!gApproachCaptured.load(kRelaxed)) {
        // Before capture, only the chosen CDI record's capture starts the capture actions.
        if (chosen && chosen->captured) captureActions(mode, now);
        return;
    }
    const int navSource = gNavSource.load(kRelaxed);
    if (navSource == gCdi.source.load(kRelaxed) && navSource == gLastCapturedSource && !gCapturedSourceChanged) {
        if (gLateralApMode.load(kRelaxed) && mode != kApproachGpsv) cancelApproach(0, now);
    } else {
        cancelApproach(mode == kApproachGpsv ? 1 : 0, now);
    }
}

// The receiver of the approach. Once an approach has captured it is the captured record's source
// (written with the CDI output) and stays so until the approach ends. Before that it is the
// receiver of the stable localizer, the radio whose course the approach runway choice sets (NAV2
// when that is NAV2, else NAV1): a new approach flown from a GPS source shows, and lets the CRS
// knob turn, the course of the receiver it will capture, never that of an earlier approach's.
void updateApproachNavSource()
{
    if (gApproachCaptured.load(kRelaxed)) return;
    gApproachNavSource.store(gStableLocalizerSource.load(kRelaxed) == kNavNav2 ? kNavNav2 : kNavNav1, kRelaxed);
}

void updateReferenceHeading()
{
    // Without a stable localizer the reference heading is marked unset.
    if (!gLocalizerStable.load(kRelaxed)) {
        gLocReferenceHeadingSet.store(false, kRelaxed);
        return;
    }
    // The magnetic heading's validity (gHeadingMagValid is the frame's gMagneticHeadingValid).
    if (gMagneticHeadingValid.load(kRelaxed) &&
        (gLateralApMode.load(kRelaxed) || gCdi.lateralValid.load(kRelaxed) || !gLocReferenceHeadingSet.load(kRelaxed))) {
        // Updated every frame while the lateral autopilot mode is on or the CDI lateral deviation
        // is valid; otherwise only when unset, so it holds its last value. It is stored as true
        // heading.
        gLocReferenceHeading.store(gTrueHeading.load(kRelaxed), kRelaxed);
        gLocReferenceHeadingSet.store(true, kRelaxed);
    }
}

void updateSapBias()
{
    const AdvisedRunwayApproach& rw = gAdvisedRunwayApproach;
    // Both biases go to 0 unless an approach mode is on, the synthetic approach state is nonzero,
    // gRunwayChoiceState is 0 and the final approach is valid.
    if (gApproachMode.load(kRelaxed) == kApproachOff || !gSapState.load(kRelaxed) || gRunwayChoiceState.load(kRelaxed) != 0 ||
        !rw.finalApproachValid.load(kRelaxed)) {
        gSapLateralBias.store(0.0f, kRelaxed);
        gSapVerticalBias.store(0.0f, kRelaxed);
        return;
    }
    const int lateral = gCdi.lateralDeviation.load(kRelaxed);
    // Only a valid lateral deviation inside plus or minus 199 feeds the lateral bias.
    if (gCdi.lateralValid.load(kRelaxed) && lateral > -200 && lateral < 200) {
        const double c = computeInitialCourse(rw.referenceLat.load(kRelaxed), rw.referenceLon.load(kRelaxed),
                                              gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed));
        // g is pi/2 minus c, wrapped into 0 up to 2 pi: c = 0 gives pi/2, and c = pi/2 gives 0.
        double g = std::fmod(7.853981633974483 - c, kTwoPi);
        if (g < 0.0) g += kTwoPi;
        const double course = rw.finalApproachCourse.load(kRelaxed);
        // a is the reciprocal of the final approach course minus g in degrees, folded to -180 up
        // to 180.
        const double a = std::fmod(std::fmod(course + 180.0, 360.0) + 540.0 - g * 57.295776, 360.0) - 180.0;
        // e compares the scaled lateral deviation with a.
        const double e = -lateral * 0.0125 - a;
        // Errors beyond 1.5 leave the bias alone; others move it by 2 percent per frame. Example:
        // bias 0 and e 1.0 give 0.02, then 0.0396.
        if (std::fabs(e) <= 1.5)
            gSapLateralBias.store(static_cast<float>(0.98 * gSapLateralBias.load(kRelaxed) + 0.02 * e), kRelaxed);
    }
    // Without a known, usable glide path the vertical bias is 0, while the lateral bias keeps its
    // value.
    if (!rw.glidePathKnown.load(kRelaxed) || !rw.glidePathUsable.load(kRelaxed)) {
        gSapVerticalBias.store(0.0f, kRelaxed);
        return;
    }
    const int vertical = gCdi.verticalDeviation.load(kRelaxed);
    if (gCdi.verticalValid.load(kRelaxed) && vertical > -200 && vertical < 200) {
        // Distance to the threshold, from nautical miles to feet at 6076.1152 feet per nm.
        const double d = computeGreatCircleFromOwnship(rw.thresholdLat.load(kRelaxed), rw.thresholdLon.load(kRelaxed),
                                                       nullptr) *
                         6076.1152;
        // Height above the threshold elevation.
        const double h = gBaroAltitude.load(kRelaxed) - static_cast<double>(rw.thresholdElevation.load(kRelaxed));
        // Path angle to the threshold, in degrees.
        const double p = std::atan2(h, d) * 57.29577951308232;
        const double e = rw.glidePathAngle.load(kRelaxed) - (p + vertical * 0.0035);
        // Errors beyond 0.5 degrees leave the vertical bias alone; others are low-passed like the
        // lateral one.
        if (std::fabs(e) <= 0.5)
            gSapVerticalBias.store(static_cast<float>(0.98 * gSapVerticalBias.load(kRelaxed) + 0.02 * e), kRelaxed);
    }
}

void applyGps(int side, bool userAction)
{
    // The position source always follows; the nav source and course change only on a user action.
    gPositionSource.store(side == 0 ? kNavGps1 : kNavGps2, kRelaxed);
    if (userAction) {
        gNavSource.store(side == 0 ? kNavGps1 : kNavGps2, kRelaxed);
        const int mode = gApproachMode.load(kRelaxed);
        // The GPS course is loaded only with no approach or in GPSV, so a localizer approach keeps
        // its course.
        if (mode == kApproachOff || mode == kApproachGpsv)
            gSelectedCourse.store(gNavSourceCourses[side == 0 ? kCourseSlotGps1 : kCourseSlotGps2].load(kRelaxed), kRelaxed);
    }
    GpsNavRecord* nav = side == 0 ? &gGps1Nav : &gGps2Nav;
    GpsWaypoint* waypoint = side == 0 ? &gGps1Waypoint : &gGps2Waypoint;
    publishGpsNav(nav, waypoint, 0);
    publishGpsDestination(nav, waypoint);
    // Without a valid position the desired track is the true heading plus variation, wrapped to 0
    // up to 2 pi.
    if (!gPositionValid.load(kRelaxed)) {
        const double heading = std::fmod(static_cast<double>(gMagneticVariation.load(kRelaxed)) +
                                             gTrueHeading.load(kRelaxed) + kTwoPi,
                                         kTwoPi);
        gDesiredTrack.store(static_cast<float>(heading), kRelaxed);
    }
    // Recording 2 only for a user action; 50 always.
    if (userAction) recordIfRecording(2);
    recordIfRecording(50);
}

void applyNav(int source)
{
    gNavSource.store(source, kRelaxed);
    // Any source but NAV1 loads NAV2's course.
    gSelectedCourse.store(gNavSourceCourses[source == kNavNav1 ? kCourseSlotNav1 : kCourseSlotNav2].load(kRelaxed),
                          kRelaxed);
    recordIfRecording(2);
}

}  // namespace

// Refilled every frame by the slot builders; timers, stable and captured persist between frames.
NavSourceRecord gNavSourceRecords[kNavSourceRecordCount];

std::atomic<int> gApproachCancelReason{0};
std::atomic<host::Tick> gApproachCancelTick{0};
std::atomic<int> gLocalizerStable{0};
std::atomic<int> gStableLocalizerSource{0};
std::atomic<int> gHeadingBugState{0};
std::atomic<host::Tick> gLateralModeTick{0};
std::atomic<host::Tick> gNavSourceAutoTick{0};
std::atomic<int> gRunwayChoiceState{0};
// Lateral and vertical bias of the synthetic approach, low-passed by updateSapBias and 0 while it
// does not run.
std::atomic<float> gSapLateralBias{0.0f};
std::atomic<float> gSapVerticalBias{0.0f};

void buildSl30LocalizerRecord(NavSourceRecord& r, const Sl30NavReadings& in, int source)
{
    clearData(r);
    r.kind = kNavKindLocalizer;
    r.source = source;
    // Valid only when the indications getter and its localizer flag both succeed.
    if (!in.indications || !in.localizer) return;
    r.valid = true;
    r.lateralDeviation = in.lateral;
    r.lateralValid = in.lateralValid;
    r.verticalDeviation = in.vertical;
    r.verticalValid = in.verticalValid;
    r.frequency = in.hasFrequency ? in.frequency : 0;
}

void buildSl30VorRecord(NavSourceRecord& r, const Sl30NavReadings& in, int navSource)
{
    clearData(r);
    r.kind = kNavKindVor;
    r.source = navSource;
    // Only NAV1 and NAV2 get VOR data; any other source leaves the record invalid.
    if (navSource != kNavNav1 && navSource != kNavNav2) return;
    r.frequency = in.hasFrequency ? in.frequency : 0;
    if (gSl30ObsSource.load(kRelaxed) == 1) {
        // The radio's own deviation is half scale; a value that cannot be doubled is no deviation.
        if (!in.cdi || in.cdiDeviation < -100000 || in.cdiDeviation > 100000) return;
        r.valid = true;
        // Example: 40 becomes 80.
        r.lateralDeviation = in.cdiDeviation * 2;
        r.lateralValid = true;
        // FROM/TO are copied only when that getter succeeded; otherwise both stay false.
        if (in.fromTo) {
            r.from = in.from;
            r.to = in.to;
        }
        return;
    }
    if (!in.radials || !in.radialValid) return;
    // Taken into 0..3599 first, so that no radial the radio sends can overflow or turn negative.
    const int radial = (in.radialTenths % 3600 + 3600) % 3600;
    // Radial plus 180 degrees, in degrees: radial 900 tenths (90.0) gives 270.0, and -5 tenths
    // first becomes 3595.
    const double p = ((radial + 1800) % 3600) * 0.1;
    const double course = static_cast<double>(gSelectedCourse.load(kRelaxed)) * 57.295776;
    // A non-number course leaves the record invalid.
    if (!std::isfinite(course)) return;
    bool to = false, from = false;
    const double angle = vorAngle(p, course, to, from);
    r.valid = true;
    r.to = to;
    r.from = from;
    // Truncated to tenths of a degree before doubling, so 2.57 degrees gives 50, where fillVor's
    // 20 per degree gives 51.
    r.lateralDeviation = static_cast<int>(angle * 10.0) * 2;
    r.lateralValid = true;
}

float foldAngle(float radians)
{
    // Example: 3.5 rad gives -2.783; the result lies in -pi up to pi.
    double r = std::fmod(static_cast<double>(radians) + kPi, kTwoPi);
    if (r < 0.0) r += kTwoPi;
    return static_cast<float>(r - kPi);
}

int courseSlotOf(int navSource)
{
    switch (navSource) {
    case kNavGps1: return kCourseSlotGps1;
    case kNavGps2: return kCourseSlotGps2;
    case kNavNav1: return kCourseSlotNav1;
    case kNavNav2: return kCourseSlotNav2;
    // Any other source has no course slot.
    default: return -1;
    }
}

void updateNavigationAndSteering()
{
    const host::Tick now = host::tick();
    // ARINC freshness flags are refreshed before the slots read them.
    updateArincFreshness();
    const int navSource = gNavSource.load(kRelaxed);
    buildLocalizerSlots(now);
    buildVorSlots(now, navSource);
    buildGpsSlots(now, navSource);
    // Timers run after every slot is built and before chooseCdi, which reads captured.
    updateTimers(now, navSource);
    const NavSourceRecord* chosen = chooseCdi(navSource);
    // writeCdi comes before superviseApproach, which reads gCdi and gCapturedSourceChanged of this
    // frame.
    writeCdi(chosen);
    superviseApproach(chosen, now);
    // Runs after supervision, so a capture made this frame already stops the update.
    updateApproachNavSource();
    updateReferenceHeading();
    updateSapBias();
}

void applyNavSourceGps1(bool userAction) { applyGps(0, userAction); }
void applyNavSourceGps2(bool userAction) { applyGps(1, userAction); }
void applyNavSourceNav1() { applyNav(kNavNav1); }
void applyNavSourceNav2() { applyNav(kNavNav2); }

int selectNavSourceGps1()
{
    // Choosing a source is a user action: it loads the source's course, sends the nav words (0x40)
    // and drops GPS steering when roll steering is stale for the new source.
    applyNavSourceGps1(true);
    markLink(0x40);
    cancelGpsSteeringIfStale();
    return 0;
}

int selectNavSourceGps2()
{
    applyNavSourceGps2(true);
    markLink(0x40);
    cancelGpsSteeringIfStale();
    return 0;
}

int selectNavSourceNav1()
{
    applyNavSourceNav1();
    markLink(0x40);
    cancelGpsSteeringIfStale();
    return 0;
}

int selectNavSourceNav2()
{
    applyNavSourceNav2();
    markLink(0x40);
    cancelGpsSteeringIfStale();
    return 0;
}

int selectExternalNavigator1()
{
    // The external navigator choice is stored before the GPS is applied; no stale-steering check
    // follows.
    gExternalNavSelection.store(1, kRelaxed);
    applyNavSourceGps1(true);
    recordIfRecording(24);
    markLink(0x40);
    return 0;
}

int selectExternalNavigator2()
{
    gExternalNavSelection.store(2, kRelaxed);
    applyNavSourceGps2(true);
    recordIfRecording(24);
    markLink(0x40);
    return 0;
}

bool isRollSteeringFresh(int navSource)
{
    // All relayed channels are searched, not only the GPS ones.
    return rollSteeringFreshFor(navSource, false, host::tick());
}

void cancelGpsSteeringIfStale()
{
    if (isRollSteeringFresh(gNavSource.load(kRelaxed))) return;
    // Stale roll steering clears gAutopilotModeB and sends the lateral words.
    gAutopilotModeB.store(0, kRelaxed);
    refreshMenuChoice(&getLateralChoice);
    recordIfRecording(25);
    markLink(0x80);
}

int sendCourseToNavRadio(int navSource, float course)
{
    // Rounded to whole degrees: 6.28 rad gives 359.8, plus 0.5, then 360.
    int degrees = saturatingTrunc(course * 57.295776f + 0.5f);
    // Wrapped into 0 up to 359: 360 becomes 0 and -10 becomes 350.
    degrees = ((degrees % 360) + 360) % 360;
    const int radio = navSource == kNavNav1 ? 0 : navSource == kNavNav2 ? 1 : -1;
    // GPS and other sources only get the degrees back; nothing is sent.
    if (radio < 0) return degrees;
    // With no published link nothing is sent, but the degrees are still returned.
    if (RadioLink* link = gRadioLinks[radio].load(std::memory_order_acquire)) link->setObs(degrees);
    return degrees;
}
