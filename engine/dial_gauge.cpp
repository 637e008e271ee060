/*
 * Draws a round analogue dial. configure records the geometry, makes two 8-bit bitmaps of the
 * dial's size and paints the static face into one of them: bands, scale arc, marks, ticks,
 * numbers, unit and caption. On each frame draw copies that face into the second bitmap, adds the
 * needle, hub, name and digital readout, and copies the result to the target with black keyed out.
 * Values become fixed-point angles of 2^31 units per turn, and the scale covers three quarters of
 * a turn, clockwise from the bottom round to the right. Validity and alarm state come from an
 * atomic word, a gauge item or a function. Until configure has built both bitmaps, draw does
 * nothing.
 */
#include "engine/dial_gauge.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "engine/gauge_items.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/palette.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <string_view>

namespace {

constexpr host::Colour kDialWhite = host::rgb(255, 255, 255);
// Pixels of this colour in the work bitmap are left out when draw copies it to the target.
constexpr host::Colour kDialKey = host::rgb(0, 0, 0);
// More ticks than this would make a solid ring; a step that small is a setting mistake, and
// walking it would take billions of steps.
constexpr int kDialMaxTicks = 1024;

// A text centred on (x, yMiddle) in the context's font.
void drawCentredOn(host::DrawContext& dc, int x, int yMiddle, const std::wstring& text)
{
    const host::Size s = dc.textExtent(text);
    dc.drawTextAt(x - s.cx / 2, yMiddle - s.cy / 2, text);
}

}  // namespace

// The validity word points at gEngineDataValid until configure copies the configuration's validity
// over it.
DialGauge::DialGauge() { validity_.word = &gEngineDataValid; }

void DialGauge::setName(const wchar_t* text)
{
    int i = 0;
    // Writes at most kMaxNameLength characters and always terminates the string, so a null text
    // leaves an empty name.
    for (; text != nullptr && i < kMaxNameLength && text[i] != L'\0'; ++i) name_[i] = text[i];
    name_[i] = L'\0';
}

bool DialGauge::isBoundTo(const std::atomic<int>* validityWord) const
{
    // A validity function can never be matched against a word, so only the word and item kinds can
    // report being bound.
    if (validity_.kind == 0) return validity_.word == validityWord;
    if (validity_.kind == 1) return validity_.item != nullptr && validity_.item->validityFlag() == validityWord;
    return false;
}

bool DialGauge::isValid() const
{
    switch (validity_.kind) {
    case 0: return validity_.word != nullptr && validity_.word->load(kRelaxed) != 0;
    case 1: return validity_.item != nullptr && validity_.item->isDataValid();
    case 2: return validity_.function != nullptr && validity_.function();
    default: return false;
    }
}

void DialGauge::alarmState(bool& inAlarm, bool& acknowledged) const
{
    // Both outputs start false, so an unset source or an unknown kind reads as no alarm; the
    // function kind sets them itself.
    inAlarm = false;
    acknowledged = false;
    switch (alarm_.kind) {
    case 0:
        inAlarm = alarm_.inAlarm != nullptr && alarm_.inAlarm->load(kRelaxed) != 0;
        acknowledged = alarm_.acknowledged != nullptr && alarm_.acknowledged->load(kRelaxed) != 0;
        break;
    case 1:
        if (alarm_.item) {
            inAlarm = alarm_.item->isInAlarm();
            acknowledged = alarm_.item->isAlarmAcknowledged();
        }
        break;
    case 2:
        if (alarm_.function) alarm_.function(inAlarm, acknowledged);
        break;
    default: break;
    }
}

std::int64_t DialGauge::angleOf(std::int64_t value) const
{
    const std::int64_t span = static_cast<std::int64_t>(maximum_) - minimum_;
    // Maps the span onto 3·2^29 units (three quarters of 2^31), rounded to nearest by the +1 and
    // halving. For minimum 0, maximum 100 and value 50: 50·3·2^30/100 = 1610612736, plus 1, halved
    // gives 805306368, which is 3/8 of a turn (135°).
    return ((value - minimum_) * 3 * (1LL << 30) / span + 1) / 2;
}

host::Point DialGauge::pointAt(int radius, std::int64_t angle) const
{
    // Angle 0 points straight down and grows clockwise on the screen (y down).
    const double theta = static_cast<double>(angle) * (2.0 * std::numbers::pi) / 2147483648.0;
    // Angle 0 gives (cx, cy+r) at the bottom, a quarter turn gives (cx−r, cy) at the left, and
    // three quarters gives (cx+r, cy), where the scale ends.
    return {centreX_ - static_cast<int>(std::lround(radius * std::sin(theta))),
            centreY_ + static_cast<int>(std::lround(radius * std::cos(theta)))};
}

int DialGauge::needleValue(int value) const
{
    // Lets the needle run 5% past either end of the scale. For 0 to 100: lo = −101·5/100 = −5
    // (truncated) and hi = 100 + 101·5/100 = 105.
    const std::int64_t lo = minimum_ + (static_cast<std::int64_t>(minimum_) - maximum_ - 1) * 5 / 100;
    const std::int64_t hi = maximum_ + (static_cast<std::int64_t>(maximum_) - minimum_ + 1) * 5 / 100;
    return static_cast<int>(std::clamp<std::int64_t>(value, lo, hi));
}

void DialGauge::formatTickNumber(wchar_t* buffer, std::size_t size, std::int64_t n) const
{
    switch (numberFormat_) {
    // Formats 1 and 2 scale the tick numbers down by 10 and 100 with integer division; formats 3
    // and 4 show tenths and hundredths.
    case 1: host::formatTo(buffer, size, L"%d", static_cast<int>(n / 10)); break;
    case 2: host::formatTo(buffer, size, L"%d", static_cast<int>(n / 100)); break;
    case 3: host::formatTo(buffer, size, L"%.1f", static_cast<double>(n) * 0.1); break;
    case 4: host::formatTo(buffer, size, L"%.2f", static_cast<double>(n) * 0.01); break;
    default: host::formatTo(buffer, size, L"%d", static_cast<int>(n)); break;
    }
}

void DialGauge::configure(host::DrawContext&, int left, int top, int right, int bottom, const DialConfiguration& config)
{
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    const int width = right - left + 1, height = bottom - top + 1;
    small_ = config.small;
    caption_ = config.caption;
    unit_ = config.unit;
    numberFormat_ = config.numberFormat;
    minimum_ = config.minimum;
    // A zero span would divide by zero in angleOf, so equal ends widen the scale by one.
    maximum_ = config.maximum == config.minimum ? config.minimum + 1 : config.maximum;
    // The centre is relative to the bitmaps, not to left/top; draw places the whole bitmap at
    // left_, top_.
    centreX_ = width / 2;
    centreY_ = height / 2;
    radius_ = std::min(width, height) / 2 - 1;
    validity_ = config.validity;
    alarm_ = config.alarm;

    // Bitmaps are rebuilt only when the size changes or an earlier build failed. The face itself
    // is redrawn on every call.
    if (width != width_ || height != height_ || !face_ || !work_) {
        width_ = width;
        height_ = height;
        // The drawing context made on work_'s picture is released before the bitmaps.
        workDc_.reset();
        face_.reset();
        work_.reset();
        // A size outside 1..kMaxSide, or a bitmap that fails to build, leaves all three pointers
        // null, and draw then returns at once.
        if (width >= 1 && height >= 1 && width <= host::Picture::kMaxSide && height <= host::Picture::kMaxSide) {
            auto face = std::make_unique<Dib8>(width, height);
            auto work = std::make_unique<Dib8>(width, height);
            if (face->valid() && work->valid()) {
                face_ = std::move(face);
                work_ = std::move(work);
                workDc_ = std::make_unique<host::DrawContext>(work_->picture());
            }
        }
    }
    if (face_) drawFace(config);
}

void DialGauge::drawFace(const DialConfiguration& config)
{
    Dib8& face = *face_;
    // Index 0 is the background: clearOfFace treats every nonzero face pixel as already drawn.
    std::fill(face.bits(), face.bits() + face.size(), std::uint8_t{0});
    const int R = radius_;
    const std::uint8_t white = 255;
    auto clampToScale = [&](int v) { return std::clamp(v, minimum_, maximum_); };

    // 1. Bands (a band whose ends are equal draws nothing).
    const struct {
        int low, high;
        host::Colour colour;
    } bands[3] = {{config.greenLow, config.greenHigh, host::rgb(0, 128, 0)},
                  {config.yellowLow, config.yellowHigh, host::rgb(255, 255, 0)},
                  {config.redLow, config.redHigh, host::rgb(255, 0, 0)}};
    for (const auto& band : bands) {
        if (band.low == band.high) continue;
        const auto a0 = static_cast<std::uint32_t>(angleOf(clampToScale(band.low)));
        const auto a1 = static_cast<std::uint32_t>(angleOf(clampToScale(band.high)));
        // Bands are clamped to the scale and drawn as a ring between R−10 (the scale arc) and R−5.
        face.drawThickArc(centreX_, centreY_, R - 5, R - 10, a0, a1, host::nearestPaletteIndex(band.colour));
    }

    // 2. The scale arc: the six octants from the bottom clockwise round to the right.
    face.drawCircleArc(centreX_, centreY_, R - 10, white, 0x3F);

    // 3. Marks: a triangle pointing at the scale, filled from inside.
    for (const DialMark& mark : config.marks) {
        if (!mark.enabled) continue;
        const std::uint8_t index = host::nearestPaletteIndex(static_cast<host::Colour>(mark.colour));
        // The tip touches the scale arc at R−10. The base corners sit at the rim R, 2^25 units
        // (1/64 turn) either side, and the fill starts at R−5 on the mark's own ray, inside the
        // triangle.
        const std::int64_t a = angleOf(mark.value);
        const host::Point tip = pointAt(R - 10, a);
        const host::Point p1 = pointAt(R, a - (1LL << 25));
        const host::Point p2 = pointAt(R, a + (1LL << 25));
        face.drawLine(tip.x, tip.y, p1.x, p1.y, index);
        face.drawLine(p1.x, p1.y, p2.x, p2.y, index);
        face.drawLine(p2.x, p2.y, tip.x, tip.y, index);
        const host::Point seed = pointAt(R - 5, a);
        face.floodFill(seed.x, seed.y, index);
    }

    // 4. Minor ticks.
    const std::int64_t minorAngle = angleOf(static_cast<std::int64_t>(minimum_) + config.minorStep);
    // Skipped on small dials, when one minor step rounds to under one angle unit (the loop would
    // never advance) or when it would draw more than kDialMaxTicks ticks.
    if (!small_ && minorAngle >= 1 && kScaleAngle / minorAngle <= kDialMaxTicks) {
        for (std::int64_t a = 0; a <= kScaleAngle; a += minorAngle) {
            const host::Point p0 = pointAt(R - 10, a), p1 = pointAt(R - 14, a);
            face.drawLine(p0.x, p0.y, p1.x, p1.y, white);
        }
    }

    // 5. Major ticks with their numbers.
    host::DrawContext dc(face.picture());
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.setTextColour(kDialWhite);
    // Unlike the minor ticks, majors are also drawn on small dials; only their numbers are left
    // out there.
    const std::int64_t majorAngle = angleOf(static_cast<std::int64_t>(minimum_) + config.majorStep);
    if (majorAngle > 0 && kScaleAngle / majorAngle <= kDialMaxTicks) {
        // All the ticks first, then the numbers, each placed clear of them.
        for (std::int64_t a = 0; a <= kScaleAngle + 256; a += majorAngle) {
            const host::Point p0 = pointAt(R - 10, a), p1 = pointAt(R - 18, a);
            face.drawLine(p0.x, p0.y, p1.x, p1.y, white);
        }
        std::int64_t k = 0;
        // k counts ticks, so each number is minimum + k·majorStep, computed from the configured
        // step rather than from the rounded angle.
        for (std::int64_t a = 0; !small_ && a <= kScaleAngle + 256; a += majorAngle, ++k) {
            wchar_t number[32];
            formatTickNumber(number, std::size(number), minimum_ + k * config.majorStep);
            // Each number is drawn onto the face, so later numbers are placed clear of earlier
            // ones too.
            placeTickNumber(dc, number, a);
        }
    }

    // 6, 7. Unit above the centre, caption below it.
    if (!small_ && !unit_.empty()) {
        dc.selectFont(gGdi.fonts[9]);
        // The unit is drawn on large dials only and the caption on all dials, each a third of the
        // scale radius above or below the centre.
        drawCentredOn(dc, centreX_, centreY_ - (R - 10) / 3, unit_);
    }
    if (!caption_.empty()) {
        dc.selectFont(gGdi.fonts[2]);
        drawCentredOn(dc, centreX_, centreY_ + (R - 10) / 3, caption_);
    }
}

// A tick's number is centred on its ray at radius R − 25 in font 9. Our fonts are wider than the
// unit's, so a number there can run into its tick or the next ("40.0" at the end of the scale):
// it then stands up to 3 pixels further in, else in font 10 up to 6 pixels further in, at the
// first place where no tick or number already drawn touches it (at R − 25 in font 9 when none is).
void DialGauge::placeTickNumber(host::DrawContext& dc, std::wstring_view text, std::int64_t angle)
{
    struct Place {
        int font;
        int inward;
    };
    static constexpr int kTries[] = {0, 1, 2, 3};
    static constexpr int kSmallerTries[] = {0, 1, 2, 3, 4, 5, 6};
    // Font 9 at R−25 is the fallback when no trial fits, when a font is missing or when there is
    // no work context. A missing font 9 stops the search before font 10 is tried.
    Place chosen{9, 0};
    bool found = false;
    for (const int font : {9, 10}) {
        if (found || !gGdi.fonts[font] || !workDc_) break;
        workDc_->selectFont(gGdi.fonts[font]);
        for (const int inward : font == 9 ? std::span<const int>(kTries) : std::span<const int>(kSmallerTries)) {
            const host::Point at = pointAt(radius_ - 25 - inward, angle);
            if (clearOfFace(text, at.x, at.y)) {
                chosen = {font, inward};
                found = true;
                break;
            }
        }
    }
    dc.selectFont(gGdi.fonts[chosen.font]);
    const host::Point at = pointAt(radius_ - 25 - chosen.inward, angle);
    drawCentredOn(dc, at.x, at.y, std::wstring(text));
}

bool DialGauge::clearOfFace(std::wstring_view text, int x, int y)
{
    // The work bitmap is free to use as scratch here, because draw copies the face over it before
    // each use.
    Dib8& work = *work_;
    const host::Size s = workDc_->textExtent(text);
    const int left = x - s.cx / 2, top = y - s.cy / 2;
    const int x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int x1 = std::min(left + s.cx, width_), y1 = std::min(top + s.cy, height_);
    // Clears only the text's box, clipped to the bitmap, then draws the text white so that its lit
    // pixels mark exactly where it would fall.
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) work.setPixel(px, py, 0);
    workDc_->setBackgroundMode(host::BackgroundMode::Transparent);
    workDc_->setTextColour(kDialWhite);
    workDc_->drawTextAt(left, top, text);
    const Dib8& face = *face_;
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            if (work.getPixel(px, py) == 0) continue;
            // Any drawn face pixel in the 3×3 neighbourhood of a lit text pixel counts as a touch,
            // so a fit needs at least one clear pixel between the number and the face.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int fx = px + dx, fy = py + dy;
                    if (fx >= 0 && fy >= 0 && fx < width_ && fy < height_ && face.getPixel(fx, fy) != 0) return false;
                }
        }
    return true;
}

void DialGauge::draw(host::DrawContext& dc)
{
    if (!face_ || !work_ || !workDc_) return;
    const bool valid = isValid();
    const int value = value_.load(kRelaxed);
    Dib8& work = *work_;
    work.copyRect(*face_, 0, 0, width_, height_, 0, 0);
    const int R = radius_;
    const std::uint8_t white = 255;

    // An invalid value shows no needle, but the hub ring below is drawn either way.
    if (valid) {
        const host::Point tip = pointAt(R - 10, angleOf(needleValue(value)));
        work.drawVariableWidthLine(centreX_, centreY_, tip.x, tip.y,
                                   [](int step, int length) {
                                       // The first 10 steps are 3 wide. After that the width
                                       // follows the second argument: below 3 gives 1, below 6
                                       // gives 3, otherwise 5.
                                       if (step < 10) return 3;
                                       return length < 3 ? 1 : length < 6 ? 3 : 5;
                                   },
                                   white);
        // Clears a disc of radius under 5 back to index 0 so that the needle's root does not fill
        // the hub ring.
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                if (dx * dx + dy * dy < 25) work.setPixel(centreX_ + dx, centreY_ + dy, 0);
    }
    work.drawCircleArc(centreX_, centreY_, 5, white, 0xFF);

    host::DrawContext& wdc = *workDc_;
    wdc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int textRight = centreX_ + R - 5;
    const int textBottom = centreY_ + R - 5;
    // The name sits at the bottom right on large dials only. The digits go one digit height above
    // that line on large dials and at the bottom on small ones.
    if (!small_ && name_[0] != L'\0') {
        wdc.selectFont(gGdi.fonts[0]);
        wdc.setTextColour(kDialWhite);
        const host::Size s = wdc.textExtent(name_);
        wdc.drawTextAt(textRight - s.cx, textBottom - s.cy, name_);
    }
    wchar_t digits[32];
    formatDigits(digits, std::size(digits));
    wdc.selectFont(gGdi.fonts[6]);
    wdc.setTextColour(digitsColour());
    const host::Size s = wdc.textExtent(digits);
    wdc.drawTextAt(textRight - s.cx, textBottom - (small_ ? 1 : 2) * s.cy, digits);

    dc.copyKeyedFrom(left_, top_, width_, height_, *work.picture(), 0, 0, kDialKey);
}

void DialGauge::formatDigits(wchar_t* buffer, std::size_t size) const
{
    const int value = value_.load(kRelaxed);
    // Formats 1 and 2 fall through to the plain integer here, so the readout shows the full value
    // while the tick numbers are scaled down.
    if (!isValid())
        host::formatTo(buffer, size, L"---");
    else if (numberFormat_ == 3)
        host::formatTo(buffer, size, L"%.1f", value * 0.1);
    else if (numberFormat_ == 4)
        host::formatTo(buffer, size, L"%.2f", value * 0.01);
    else
        host::formatTo(buffer, size, L"%d", value);
}

host::Colour DialGauge::digitsColour() const
{
    bool inAlarm = false, acknowledged = false;
    alarmState(inAlarm, acknowledged);
    // An alarm shows steady red once acknowledged and blinks with gBlinkOn until then; an invalid
    // value is never red.
    const bool red = isValid() && inAlarm && (acknowledged || gBlinkOn.load(kRelaxed) != 0);
    return red ? host::rgb(255, 0, 0) : kDialWhite;
}

std::wstring dialSourceLabel(int code)
{
    static const wchar_t* const kLabels[] = {
        nullptr,    L"RPM",     L"RPM2",    L"MAP",      L"Flow",     L"Pwr",     L"N1",      L"N2",
        L"Fuel Prs", L"CHT1",   L"CHT2",    L"EGT1",     L"EGT2",     L"TIT1",    L"TIT2",    L"CHT-H",
        L"EGT-H",   L"TIT-H",   L"Oil Tmp", L"Oil Prs",  L"TRQ",      L"L-Fuel",  L"C-Fuel",  L"R-Fuel",
        L"F-Total", L"OKU V",   L"EV1",     L"EV2",      L"EV3",      L"Amps",    L"Amps2",   L"Cool",
        L"Carb",    L"GBT",     L"Hyd Prs1", L"Hyd Prs2", L"H2O Prs", L"Air Prs",
    };
    // Index 0 of the table is never used. Codes 38–43 and 44–51 take their names from the
    // user-named aux inputs, and any other code gives an empty label.
    if (code >= 1 && code <= 37) return kLabels[code];
    if (code >= 38 && code <= 43) return gAuxName[code - 38].wide();
    if (code >= 44 && code <= 51) return gAnalogAuxName[code - 44].wide();
    if (code == 52) return L"RPM3";
    if (code == 53) return L"N3";
    return {};
}

const wchar_t* dialUnitText(int code)
{
    switch (code) {
    case 1: return L"x100";
    case 2: return L"in Hg";
    case 3: return L"100 mm Hg";
    case 4: return L"%";
    case 5: return L"\u00B0F";
    case 6: return L"\u00B0C";
    // Callers must check for null, which any code without a unit gives.
    default: return nullptr;
    }
}
