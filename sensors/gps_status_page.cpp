/*
 * Builds and draws the GPS status page for one receiver. takeGpsStatusPageData copies that
 * receiver's records under its record mutex and its status report under the status mutex, and adds
 * the receiver's monitor data and the program's position flags. gpsStatusPageLines turns that
 * snapshot into twenty optional text lines, showing a value only when its record is fresh.
 * drawGpsStatusPageFrom draws the header, a sky plot of the fresh satellite tables and the lines,
 * then restores the drawing context. drawGpsStatusPage chains these after gpsStatusPageSide picks
 * the receiver, so drawing works on a copy and holds no record lock.
 */
#include "sensors/gps_status_page.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "settings/autopilot_state.h"

#include "host/draw_context.h"
#include "host/format.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace {
constexpr auto kPageRelaxed = std::memory_order_relaxed;

// Wrap-safe freshness: a stamp of 0 was never received; a stamp ahead of now counts as fresh.
bool freshRecord(host::Tick now, host::Tick stamp, std::uint32_t maxAge)
{
    return stamp != 0 && host::isWithin(now, stamp, maxAge);
}

// Freshness limits: satellite, DOP, error and SBAS tables; the NMEA status report; the u-blox
// load, byte-count and transmit reports; and the u-blox position report that gates the RAIM line.
constexpr std::uint32_t kTableFreshMs = 10000;
constexpr std::uint32_t kStatusFreshMs = 210000;
constexpr std::uint32_t kUbxReportFreshMs = 30000;
constexpr std::uint32_t kUbxPositionFreshMs = 5000;

const wchar_t* failedOrOk(std::uint32_t flag) { return flag ? L"FAILED" : L"OK"; }
const wchar_t* lostOrOk(std::uint32_t flag) { return flag ? L"LOST" : L"OK"; }

// Maps each byte to the wchar_t of the same value. Going through unsigned char keeps bytes above
// 127 from turning into negative code units.
std::wstring widen(const char* text, std::size_t length)
{
    std::wstring out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
    return out;
}

// Degrees and minutes of an angle; minutes of 59.95 or more carry into the degrees.
struct GpsPageAngle {
    const wchar_t* letter;
    int degrees;
    float minutes;
};
// The sign picks the hemisphere letter and the magnitude is split. For -33.9995, the minutes come
// to 59.97, which carries to give S, 34 degrees, 0 minutes, so a value just under a whole degree
// never prints as 60 minutes.
GpsPageAngle splitAngle(float value, const wchar_t* positive, const wchar_t* negative)
{
    GpsPageAngle a{value >= 0.0f ? positive : negative, 0, 0.0f};
    const float magnitude = std::fabs(value);
    a.degrees = static_cast<int>(magnitude);
    a.minutes = (magnitude - static_cast<float>(a.degrees)) * 60.0f;
    if (a.minutes >= 59.95f) {
        ++a.degrees;
        a.minutes = 0.0f;
    }
    return a;
}

// Matches the fixType values of GpsDopRecord; any other value shows Unknown.
const wchar_t* fixText(std::uint8_t fix)
{
    switch (fix) {
    case 1: return L"None";
    case 2: return L"2D";
    case 3: return L"3D";
    default: return L"Unknown";
    }
}

const wchar_t* correctionText(std::uint8_t letter)
{
    switch (letter) {
    case 'E': return L"EGNOS";
    case 'M': return L"MSAS";
    case 'N': return L"None";
    case 'R': return L"RTCM";
    case 'W': return L"WAAS";
    default: return L"Unknown";
    }
}

}  // namespace

// Returns an index, 0 for GPS1 and 1 for GPS2. An explicit GPS1 or GPS2 navigation source decides.
// Otherwise only gGps2Nav itself as the selected record gives 1; GPS1, the link or none give 0.
int gpsStatusPageSide()
{
    const int source = gNavSource.load(kPageRelaxed);
    if (source == kNavGps1) return 0;
    if (source == kNavGps2) return 1;
    return gSelectedGpsRecord.load(std::memory_order_acquire) == &gGps2Nav ? 1 : 0;
}

GpsStatusPageData takeGpsStatusPageData(int side)
{
    GpsStatusPageData d;
    // Masking keeps the index at 0 or 1: side 2 becomes 0 and side 3 becomes 1.
    d.side = side & 1;
    const bool second = d.side == 1;
    {
        // All records of the side are copied under one lock, so the page shows them from one
        // moment.
        std::lock_guard lock(second ? gGps2RecordMutex : gGps1RecordMutex);
        d.nav = second ? gGps2Nav : gGps1Nav;
        d.fix = second ? gGps2Fix : gGps1Fix;
        d.satellites = second ? gGps2Satellites : gGps1Satellites;
        d.glonassSatellites = second ? gGps2GlonassSatellites : gGps1GlonassSatellites;
        d.dop = second ? gGps2Dop : gGps1Dop;
        d.glonassDop = second ? gGps2GlonassDop : gGps1GlonassDop;
        d.error = second ? gGps2Error : gGps1Error;
        d.sbas = second ? gGps2Sbas : gGps1Sbas;
    }
    {
        const GpsReceiverStatus& s = second ? gGps2Status : gGps1Status;
        std::lock_guard lock(s.mutex);
        d.status = s;
    }
    // Without a receiver object, the monitor and position report tick stay as the data was
    // constructed.
    if (const GpsReceiver* receiver = gGpsReceivers[d.side]) {
        d.monitor = receiver->ubxMonitor();
        d.positionReportTick = receiver->positionReportTick();
    }
    d.positionValid = gPositionValid.load(kPageRelaxed) != 0;
    d.gpsFixValid = gGpsFixValid.load(kPageRelaxed) != 0;
    return d;
}

// Each line has a fixed row; an empty optional leaves its row blank without shifting the rows
// below.
std::array<std::optional<std::wstring>, 20> gpsStatusPageLines(const GpsStatusPageData& d, host::Tick now)
{
    std::array<std::optional<std::wstring>, 20> lines;
    const bool satellitesFresh = freshRecord(now, d.satellites.tick, kTableFreshMs);
    const bool glonassFresh = freshRecord(now, d.glonassSatellites.tick, kTableFreshMs);
    const bool dopFresh = freshRecord(now, d.dop.tick, kTableFreshMs);
    const bool glonassDopFresh = freshRecord(now, d.glonassDop.tick, kTableFreshMs);
    const bool errorFresh = freshRecord(now, d.error.tick, kTableFreshMs);
    const bool sbasFresh = freshRecord(now, d.sbas.tick, kTableFreshMs);

    // A position report tick of 0 selects the NMEA branch, which uses the receiver's status
    // report; any other value selects the monitor branch.
    if (d.positionReportTick == 0) {
        // An NMEA receiver: its own status report.
        if (freshRecord(now, d.status.tick, kStatusFreshMs)) {
            lines[0] = L"Version: " + (d.status.version.empty() ? std::wstring(L"Unknown")
                                                               : widen(d.status.version.data(), d.status.version.size()));
            // The health lines appear only when the report carried a checksum test.
            if (d.status.checksumTestReported) {
                lines[1] = host::format(L"ROM: %s", failedOrOk(d.status.romChecksumFailed));
                lines[2] = host::format(L"Receiver: %s", failedOrOk(d.status.receiverFailure));
                lines[3] = host::format(L"Store: %s", lostOrOk(d.status.storedDataLost));
                lines[4] = host::format(L"RTC: %s", lostOrOk(d.status.clockLost));
                lines[5] = host::format(L"Oscillator: %s", d.status.oscillatorDrift ? L"DRIFTING" : L"OK");
                lines[6] = host::format(L"Collecting: %s", d.status.dataCollection ? L"Yes" : L"No");
                lines[7] = host::format(L"Configuration: %s", lostOrOk(d.status.configurationLost));
                // Only the low 16 bits are used, read as signed: 0xFFF6 shows -10, and a
                // temperature of 0 is not shown.
                const auto temperature = static_cast<std::int16_t>(d.status.temperatureF & 0xFFFF);
                if (temperature != 0) lines[8] = host::format(L"Temperature: %d", static_cast<int>(temperature));
            }
        }
    } else {
        // A u-blox receiver: its monitor reports.
        const UbxMonitor& m = d.monitor;
        std::wstring version = L"?";
        // strnlen bounds the length to the array, so a version that fills it without a terminator
        // is still read safely.
        if (m.versionTick != 0) version = widen(m.version, strnlen(m.version, sizeof m.version));
        lines[0] = L"Version: " + version + L" RAIM";
        if (freshRecord(now, m.processorLoadTick, kUbxReportFreshMs)) {
            const auto load = static_cast<unsigned>(m.processorLoad);
            // The load is in tenths of a percent: 123 prints as 12.3%.
            lines[1] = host::format(L"Load: %u.%u%%", load / 10, load % 10);
        }
        if (freshRecord(now, m.receivedBytesTick, kUbxReportFreshMs))
            lines[2] = host::format(L"RX Counter: %u", m.receivedBytes);
        if (freshRecord(now, m.txTick, kUbxReportFreshMs)) {
            // %% prints a literal percent sign; OVR and OOM are appended only when their flags are
            // set.
            lines[3] = host::format(L"TX Buffer: %u%% (%u%%%s)%s", static_cast<unsigned>(m.txUsage),
                                    static_cast<unsigned>(m.txPeakUsage), m.txLimit ? L" OVR" : L"",
                                    m.txAllocationError ? L" OOM" : L"");
        }
        // RAIM is shown only with a position report under 5000 ms old and a fresh DOP table. Bit 0
        // takes precedence over bit 1.
        if (freshRecord(now, d.positionReportTick, kUbxPositionFreshMs) && dopFresh) {
            const wchar_t* raim = (d.nav.integrityFlags & 1) ? L"UNAVAIL" : (d.nav.integrityFlags & 2) ? L"WARNING" : L"OK";
            lines[4] = host::format(L"RAIM: %s", raim);
        }
    }

    lines[9] = errorFresh ? host::format(L"Position Error: %.1f", static_cast<double>(d.error.estimatedError))
                          : std::wstring(L"Position Error: ?");
    lines[10] = errorFresh ? host::format(L"H: %05.1f V: %05.1f", static_cast<double>(d.error.horizontalError),
                                          static_cast<double>(d.error.verticalError))
                           : std::wstring(L"H: ???.? V: ???.?");
    // GLONASS satellites are added only when the GPS table is fresh too; a fresh GLONASS table
    // alone shows no count.
    if (satellitesFresh) {
        unsigned inView = d.satellites.inView;
        if (glonassFresh) inView += d.glonassSatellites.inView;
        lines[11] = host::format(L"Satellites in View: %u", inView);
    }
    {
        int used = 0;
        bool known = false;
        // The fix count, read as signed, wins when the fix is valid and non-zero; otherwise the
        // DOP counts are summed. A fix byte of 200 reads as -56, so no line is shown and the DOP
        // count is not used.
        if (d.gpsFixValid && static_cast<std::int8_t>(d.fix.satellites) != 0) {
            used = static_cast<std::int8_t>(d.fix.satellites);
            known = true;
        } else if (dopFresh) {
            used = d.dop.satellitesUsed + (glonassDopFresh ? d.glonassDop.satellitesUsed : 0);
            known = true;
        }
        if (known && used >= 0) lines[12] = host::format(L"Satellites in Calculation: %u", static_cast<unsigned>(used));
    }
    lines[13] = dopFresh ? host::format(L"Mode: %s  Fix: %s", d.dop.automaticMode ? L"Auto" : L"Manual", fixText(d.dop.fixType))
                         : std::wstring(L"Mode: ?  Fix: ?");
    lines[14] = dopFresh ? host::format(L"DOP: %04.1f H: %04.1f V: %04.1f", static_cast<double>(d.dop.pdop),
                                        static_cast<double>(d.dop.hdop), static_cast<double>(d.dop.vdop))
                         : std::wstring(L"DOP: ??.? H: ??.? V: ??.?");
    if (d.positionValid) {
        const GpsPageAngle lat = splitAngle(d.nav.latitude, L"N", L"S");
        const GpsPageAngle lon = splitAngle(d.nav.longitude, L"E", L"W");
        lines[15] = host::format(L"Position: %s %02d\u00B0%05.2f'  %s %03d\u00B0%05.2f'", lat.letter, lat.degrees,
                                 static_cast<double>(lat.minutes), lon.letter, lon.degrees, static_cast<double>(lon.minutes));
        const float variation = d.nav.magneticVariation;
        // Variation is positive west, so 0 and above print W and negatives print E with their
        // magnitude.
        lines[16] = host::format(L"Mag Var: %s %.1f  Speed: %.1f  Track: %05.1f\u00B0", variation >= 0.0f ? L"W" : L"E",
                                 static_cast<double>(std::fabs(variation)), static_cast<double>(d.nav.groundSpeed),
                                 static_cast<double>(d.nav.track));
    } else {
        lines[15] = L"Position: ? ?? ??.??  ? ??? ??.??";
        lines[16] = L"Mag Var: ? ?.?  Speed: ?.?  Track: ???.?\u00B0";
    }
    if (d.gpsFixValid && d.fix.antennaAltitudePresent) {
        const bool feet = d.fix.altitudeUnit == 'F' || d.fix.altitudeUnit == 'f';
        // Any unit other than F or f is taken as metres and converted to feet.
        const float feetValue = feet ? d.fix.antennaAltitude : d.fix.antennaAltitude * 3.2808399f;
        lines[17] = host::format(L"Antenna Altitude: %.1f ft", static_cast<double>(feetValue));
    } else {
        lines[17] = L"Antenna Altitude: ?";
    }
    lines[18] = host::format(L"DGPS: %s", sbasFresh ? correctionText(d.sbas.correctionSource) : L"?");
    if (d.positionValid && d.nav.day != 0) {
        // Two-digit years below 70 fall in the 2000s, the rest in the 1900s; a day of 0 means no
        // date, so the placeholder is shown.
        const unsigned year = d.nav.year < 70 ? 2000u + d.nav.year : 1900u + d.nav.year;
        lines[19] = host::format(L"Clock: %04u-%02u-%02u %02u:%02u:%02u UTC", year, static_cast<unsigned>(d.nav.month),
                                 static_cast<unsigned>(d.nav.day), static_cast<unsigned>(d.nav.hour),
                                 static_cast<unsigned>(d.nav.minute), static_cast<unsigned>(d.nav.second));
    } else {
        lines[19] = L"Clock: ????" L"-??" L"-?? ??:??:??";
    }
    return lines;
}

namespace {

// Untracked satellite numbers are drawn blue; tracked ones are green with their signal strength in
// dark green beneath.
const host::Colour kGpsPageWhite = host::rgb(255, 255, 255);
const host::Colour kGpsPageBlue = host::rgb(0, 0, 255);
const host::Colour kGpsPageGreen = host::rgb(0, 255, 0);
const host::Colour kGpsPageDarkGreen = host::rgb(0, 127, 0);

// Elevation maps to distance from the centre as radius times its cosine, so the zenith sits at the
// centre and the horizon on the circle. Azimuth runs clockwise from the top. Elevation 60 and
// azimuth 90 with radius 100 give a point 50 right of centre. At most kGpsSatelliteSlots entries
// are drawn.
void drawSatellites(host::DrawContext& dc, const GpsSatelliteTable& table, int radius, int cx, int cy)
{
    const int count = table.inView < kGpsSatelliteSlots ? table.inView : kGpsSatelliteSlots;
    for (int i = 0; i < count; ++i) {
        const int d = static_cast<int>(radius * std::cos(table.elevations[i] * 0.017453292));
        const double azimuth = table.azimuths[i] * 0.017453292;
        const int x = cx + static_cast<int>(d * std::sin(azimuth));
        const int y = cy - static_cast<int>(d * std::cos(azimuth));
        const std::wstring number = host::format(L"%02u", static_cast<unsigned>(table.ids[i]));
        const host::Size numberSize = dc.textExtent(number);
        if (!table.tracked[i]) {
            dc.setTextColour(kGpsPageBlue);
            dc.drawTextAt(x - numberSize.cx / 2, y - numberSize.cy / 2, number);
            continue;
        }
        const std::wstring snr = host::format(L"%u", static_cast<unsigned>(table.snr[i]));
        const host::Size snrSize = dc.textExtent(snr);
        const int top = y - (numberSize.cy + snrSize.cy) / 2;
        dc.setTextColour(kGpsPageGreen);
        dc.drawTextAt(x - numberSize.cx / 2, top, number);
        dc.setTextColour(kGpsPageDarkGreen);
        dc.drawTextAt(x - snrSize.cx / 2, top + numberSize.cy, snr);
    }
}

}  // namespace

void drawGpsStatusPage(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    drawGpsStatusPageFrom(dc, takeGpsStatusPageData(gpsStatusPageSide()), host::tick(), left, top, right, bottom);
}

// The font, pen, brush, text colour and background mode are saved here and restored at the end, so
// the caller's drawing state is unchanged; missing fonts or pens keep the current ones.
void drawGpsStatusPageFrom(host::DrawContext& dc, const GpsStatusPageData& data, host::Tick now, int left, int top,
                           int right, int bottom)
{

    const host::FontRef oldFont = dc.font();
    const host::PenRef oldPen = dc.pen();
    const host::BrushRef oldBrush = dc.brush();
    const host::Colour oldText = dc.setTextColour(kGpsPageWhite);
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);

    // 1. Header in font 0.
    if (gGdi.fonts[0]) dc.selectFont(gGdi.fonts[0]);
    const std::wstring header = host::format(L"GPS%d", data.side + 1);
    dc.drawTextAt(right - dc.textExtent(header).cx - 2, top + 2, header);

    // 2. The sky plot's circle; font 9 from here on.
    if (gGdi.fonts[9]) dc.selectFont(gGdi.fonts[9]);
    // The sky plot fills the height less 10 on each side, right-aligned with a 10 margin: top 0
    // and bottom 240 give radius 110, centre at right - 120, 120.
    const int radius = (bottom - top) / 2 - 10;
    const int cx = right - radius - 10;
    const int cy = (top + bottom) / 2;
    if (gGdi.pens[21]) dc.selectPen(gGdi.pens[21]);
    dc.selectBrush(host::Brush::hollowBrush());
    dc.drawEllipse({cx - radius, cy - radius, cx + radius, cy + radius});

    // 3. The satellites of the fresh tables.
    if (freshRecord(now, data.satellites.tick, kTableFreshMs)) drawSatellites(dc, data.satellites, radius, cx, cy);
    if (freshRecord(now, data.glonassSatellites.tick, kTableFreshMs))
        drawSatellites(dc, data.glonassSatellites, radius, cx, cy);

    // 4. The text lines.
    dc.setTextColour(kGpsPageWhite);
    // The height of "Vg" covers ascender and descender, giving the row spacing of the text lines.
    const int lineHeight = dc.textExtent(L"Vg").cy;
    const auto lines = gpsStatusPageLines(data, now);
    for (int k = 0; k < static_cast<int>(lines.size()); ++k) {
        if (lines[k]) dc.drawTextAt(left, top + k * lineHeight, *lines[k]);
    }

    dc.selectBrush(oldBrush);
    dc.selectPen(oldPen);
    dc.selectFont(oldFont);
    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldText);
}
