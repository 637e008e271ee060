/*
 * Draws a narrow-bar graph (one bar per cylinder plus further bars) in two 8-bit pictures and runs
 * lean finding and NORM references over the bar values. configure stores the settings, sizes the
 * pictures and paints the static face (title, scale, colour strip, ticks, guides, red line) once;
 * draw copies that face into the work picture each frame, adds the numbers, lean boxes, mode word
 * and bars, then copies the result onto the screen with index 0 transparent. setValue feeds values
 * and peaks, startLeanFind and setNormReference reset or capture per-cylinder state, and
 * shownNumber and barValue turn that state into what is drawn according to the mode word.
 */
#include "engine/cylinder_bar_graph.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/palette.h"
#include "settings/engine_limit_settings.h"
#include "settings/engine_state_values.h"

#include <algorithm>
#include <string>

// Read by the EGT-deviation alarms; setNormReference writes the first nine cylinders' references
// here as well as into the graph.
std::atomic<std::int32_t> gEgtNormReference[kEgtNormReferenceCount] = {};

void clearEgtNormReference()
{
    // Relaxed stores are enough because each word stands alone; readers only need a whole value,
    // not an order between words.
    for (auto& word : gEgtNormReference) word.store(0, std::memory_order_relaxed);
}

namespace {

constexpr host::Colour kBarWhite = host::rgb(255, 255, 255);
// More scale steps than this would be a solid column; such a step is a setting mistake.
constexpr int kBarGraphMaxSteps = 1024;
// The EGT display mode of the engine page: the bars take their cylinder's colour.
constexpr int kBarGraphEgtDisplayMode = 1;

// The compact graph uses font 12 when that font exists and otherwise falls back to font 0, the
// font the full graph uses.
const host::FontRef& barGraphFont(bool compact)
{
    return compact && gGdi.fonts[12] ? gGdi.fonts[12] : gGdi.fonts[0];
}

// Used both to draw scale numbers and to measure the widest scale text, so both go through the
// same %d formatting.
std::wstring barGraphNumber(int n)
{
    wchar_t text[24];
    host::formatTo(text, std::size(text), L"%d", n);
    return text;
}

}  // namespace

CylinderBarGraph::CylinderBarGraph()
{
    // Palette indices are looked up once, because the pictures are 8-bit and setPixel takes an
    // index rather than a colour.
    normalIndex_ = host::nearestPaletteIndex(host::rgb(0, 128, 0));
    redIndex_ = host::nearestPaletteIndex(host::rgb(255, 0, 0));
    lastPeakIndex_ = host::nearestPaletteIndex(host::rgb(0, 255, 0));
    // Cylinders 0 to 5 get their own colours for the EGT display mode; draw uses index 255 for any
    // cylinder beyond the sixth.
    const host::Colour cylinders[6] = {host::rgb(255, 255, 255), host::rgb(0, 255, 0),     host::rgb(255, 153, 51),
                                       host::rgb(0, 255, 255),   host::rgb(102, 102, 255), host::rgb(255, 0, 255)};
    for (int i = 0; i < 6; ++i) cylinderIndex_[i] = host::nearestPaletteIndex(cylinders[i]);
}

// Must run before draw and before requiredWidth is trusted, because it sets the pitch, text height
// and numbers width those use.
void CylinderBarGraph::configure(host::DrawContext&, int left, int top, int right, int bottom,
                                 const Configuration& config)
{
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    compact_ = config.compact;
    title_ = config.title;
    // The bar count is clamped to 0 .. kMaxBars and the cylinder count to 0 .. bar count, so every
    // later index below either count stays inside the fixed arrays.
    barCount_ = std::clamp(config.barCount, 0, kMaxBars);
    cylinderCount_ = std::clamp(config.cylinderCount, 0, barCount_);
    // Entries at or beyond the bar count are nulled, so stale pointers from an earlier, larger
    // configuration are never drawn or read.
    for (int i = 0; i < kMaxBars; ++i) {
        labels_[i] = config.labels && i < barCount_ ? config.labels[i] : nullptr;
        alarms_[i] = config.alarms && i < barCount_ ? config.alarms[i] : nullptr;
        acknowledged_[i] = config.acknowledged && i < barCount_ ? config.acknowledged[i] : nullptr;
    }
    minimum_ = config.minimum;
    // heightOf divides by maximum - minimum, so equal bounds are widened by one to keep the span
    // from being zero; for example 100 and 100 become 100 and 101.
    maximum_ = config.maximum == config.minimum ? config.minimum + 1 : config.maximum;
    labelStep_ = config.labelStep;
    tickStep_ = config.tickStep;
    redLine_ = config.redLine;
    divideBy100_ = config.divideBy100;

    const int width = right - left, height = bottom - top;
    // The pictures are rebuilt only when the size changes or a picture is missing; an unchanged
    // size keeps both pictures and just repaints the face below.
    if (width != width_ || height != height_ || !face_ || !work_) {
        width_ = width;
        height_ = height;
        // The drawing context is made on the work picture, so it is dropped before that picture is
        // freed.
        workDc_.reset();
        face_.reset();
        work_.reset();
        // A zero, negative or oversized rectangle leaves both pictures empty, and draw then does
        // nothing.
        if (width >= 1 && height >= 1 && width <= host::Picture::kMaxSide && height <= host::Picture::kMaxSide) {
            auto face = std::make_unique<Dib8>(width, height);
            auto work = std::make_unique<Dib8>(width, height);
            // Both pictures are kept only when both were created; if either fails, neither is
            // installed and the graph stays undrawn.
            if (face->valid() && work->valid()) {
                face_ = std::move(face);
                work_ = std::move(work);
                workDc_ = std::make_unique<host::DrawContext>(work_->picture());
            }
        }
    }
    if (!face_) {
        // Measure anyway, so that the page can still ask for the graph's width.
        host::DrawContext measureDc;
        measureDc.selectFont(barGraphFont(compact_));
        textHeight_ = measureDc.textExtent(L"0").cy;
        scaleTextWidth_ = measureDc.textExtent(barGraphNumber(maximum_)).cx;
        pitch_ = std::max((scaleTextWidth_ - 5) / 2, 5);
        return;
    }
    // The face is repainted on every configure, so new labels, steps or a new red line show even
    // when the size is unchanged.
    host::DrawContext faceDc(face_->picture());
    drawFace(faceDc);
}

// Moves the rectangle without changing its size, so the pictures and the face stay as they are.
void CylinderBarGraph::moveTo(int x, int y)
{
    right_ = x + (right_ - left_);
    bottom_ = y + (bottom_ - top_);
    left_ = x;
    top_ = y;
}

// Covers the columns up to the last bar's left edge plus half the widest scale text beyond it, the
// numbers column and the 16-pixel gap before the first column; for example 6 bars, pitch 10, scale
// text 25 and numbers 30 give 5 * 15 + 15 + 30 + 16 = 136.
int CylinderBarGraph::requiredWidth() const
{
    return (barCount_ - 1) * (pitch_ + 5) + (scaleTextWidth_ + 5) / 2 + numbersWidth_ + 16;
}

// The compact graph puts the bars on the last row; the full graph keeps one text line plus 4
// pixels below them for the bar labels.
int CylinderBarGraph::baseRow() const { return compact_ ? height_ - 1 : height_ - textHeight_ - 4; }

int CylinderBarGraph::heightOf(int value) const
{
    const std::int64_t span = static_cast<std::int64_t>(maximum_) - minimum_;
    // Rounds to the nearest pixel by doubling before dividing and halving after; for example
    // minimum 0, maximum 1000, area 100 and value 505 give (101 + 1) / 2 = 51. The 64-bit product
    // keeps large values from overflowing.
    return static_cast<int>(((static_cast<std::int64_t>(value) - minimum_) * areaHeight_ * 2 / span + 1) / 2);
}

void CylinderBarGraph::drawFace(host::DrawContext& dc)
{
    Dib8& face = *face_;
    // The face is cleared to index 0 because draw treats index 0 as transparent when copying to
    // the screen.
    std::fill(face.bits(), face.bits() + face.size(), std::uint8_t{0});
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.setTextColour(kBarWhite);
    dc.selectFont(barGraphFont(compact_));
    textHeight_ = dc.textExtent(L"0").cy;

    // 1. Pitch from the scale text, bar area height.
    scaleTextWidth_ = dc.textExtent(barGraphNumber(maximum_)).cx;
    pitch_ = std::max((scaleTextWidth_ - 5) / 2, 5);
    // Three text lines plus gaps are kept off the bar area: two rows of numbers above and the
    // labels below.
    areaHeight_ = height_ - 3 * (textHeight_ + 2);
    const int base = baseRow();
    // A step is drawn only when it is positive and gives at most kBarGraphMaxSteps marks; for
    // example 0 .. 2000 with step 1 gives 2000 marks and is skipped.
    const auto stepCount = [&](int step) {
        return step > 0 && (static_cast<std::int64_t>(maximum_) - minimum_) / step <= kBarGraphMaxSteps;
    };

    // 2. Title, scale numbers and bar labels (or the compact title alone).
    if (!compact_) {
        // The numbers column is as wide as the widest scale number or the title, whichever is
        // wider; the title and numbers are right-aligned to its edge.
        const int widest = dc.textExtent(barGraphNumber(divideBy100_ ? maximum_ / 100 : maximum_)).cx;
        const int titleWidth = title_ ? dc.textExtent(title_).cx : 0;
        numbersWidth_ = std::max(widest, titleWidth);
        const int x0 = numbersWidth_;
        if (title_) dc.drawTextAt(x0 - titleWidth, 0, title_);
        if (stepCount(labelStep_)) {
            // The 64-bit counter keeps v += step from overflowing near the top of the int range.
            for (std::int64_t v = minimum_; v <= maximum_; v += labelStep_) {
                const std::wstring n = barGraphNumber(static_cast<int>(divideBy100_ ? v / 100 : v));
                const host::Size s = dc.textExtent(n);
                dc.drawTextAt(x0 - s.cx, base - heightOf(static_cast<int>(v)) - s.cy / 2, n);
            }
        }
        for (int i = 0; i < barCount_; ++i) {
            if (!labels_[i]) continue;
            const host::Size s = dc.textExtent(labels_[i]);
            // Each label is centred on its 5-pixel bar column and placed one text line above the
            // bottom.
            dc.drawTextAt(columnX(i) + (5 - s.cx) / 2, height_ - textHeight_ - 1, labels_[i]);
        }
    } else {
        numbersWidth_ = 0;
        if (title_) dc.drawTextAt(0, 0, title_);
    }
    const int x0 = numbersWidth_;

    // 3. The colour strip: red above the red line.
    const int redTop = redLine_ != 0 ? base - heightOf(redLine_) : -1;
    // The strip runs from the base row up to just below the two number rows, and every row above
    // the red line's height is red.
    for (int y = base; y >= 2 * textHeight_ + 3; --y) {
        const std::uint8_t index = redLine_ != 0 && y < redTop ? redIndex_ : normalIndex_;
        for (int x = x0 + 3; x <= x0 + 5; ++x) face.setPixel(x, y, index);
    }
    // 4. Tick dashes.
    if (stepCount(tickStep_)) {
        // Ticks are drawn in index 255 just right of the colour strip, one dash per step at the
        // step's height.
        for (std::int64_t v = minimum_; v <= maximum_; v += tickStep_) {
            const int y = base - heightOf(static_cast<int>(v));
            for (int x = x0 + 8; x <= x0 + 10; ++x) face.setPixel(x, y, 255);
        }
    }
    // 5. Dotted guides, below each bar's number.
    for (int i = 0; i < barCount_; ++i) {
        // x0 + 18 sits at the middle of bar i's 5-pixel column, since columnX is x0 + 16.
        const int x = x0 + 18 + i * (pitch_ + 5);
        // Even bars end their dots below the lower number row and odd bars below the upper one,
        // matching draw's alternating rows.
        const int topRow = (i % 2 == 0 ? 2 : 1) * textHeight_;
        for (int y = base; y >= topRow; y -= 2) face.setPixel(x, y, 255);
    }
    // 6. The red line across the bars.
    if (redLine_ != 0 && barCount_ > 0) {
        const int y = base - heightOf(redLine_);
        // The line runs from the first column's left edge to the right edge of the last column.
        face.drawLine(x0 + 16, y, columnX(barCount_ - 1) + 5, y, redIndex_);
    }
}

// Only cylinder bars take part in peak tracking; later bars just store their value.
void CylinderBarGraph::setValue(int bar, int value)
{
    if (!inBars(bar)) return;
    values_[bar].store(value, kRelaxed);
    if (bar >= cylinderCount_) return;
    // Relaxed loads and stores suffice because only the one updating thread writes peaks, flags
    // and counters; readers tolerate a slightly stale view.
    int peak = peaks_[bar].load(kRelaxed);
    if (value > peak) {
        peak = value;
        peaks_[bar].store(peak, kRelaxed);
    }
    // A cylinder is marked peaked once, when its value falls at least threshold_ below its highest
    // value; for example peak 1450 and value 1440 mark it, value 1441 does not.
    if (peaked_[bar].load(kRelaxed) == 0 && value <= peak - threshold_) {
        peaked_[bar].store(1, kRelaxed);
        // Counts peaked cylinders; the first one marked becomes firstPeaked_, and the one that
        // brings the count to the cylinder count becomes lastPeaked_.
        const int count = peakedCount_.load(kRelaxed) + 1;
        peakedCount_.store(count, kRelaxed);
        if (firstPeaked_.load(kRelaxed) == -1) firstPeaked_.store(bar, kRelaxed);
        if (count == cylinderCount_ && lastPeaked_.load(kRelaxed) == -1) lastPeaked_.store(bar, kRelaxed);
    }
}

// Peaks start again from 0, so the next setValue on each cylinder sets its peak to that value; the
// first and last markers return to -1, meaning none.
void CylinderBarGraph::startLeanFind()
{
    for (int i = 0; i < kMaxBars; ++i) {
        peaks_[i].store(0, kRelaxed);
        peaked_[i].store(0, kRelaxed);
    }
    peakedCount_.store(0, kRelaxed);
    firstPeaked_.store(-1, kRelaxed);
    lastPeaked_.store(-1, kRelaxed);
}

// Reads the present values, so the references are only as current as the latest setValue calls.
void CylinderBarGraph::setNormReference(bool enable)
{
    const int cylinders = cylinderCount_;
    if (!enable || cylinders < 1) {
        mode_.store(kModeOff, kRelaxed);
        return;
    }
    std::int64_t sum = 0;
    for (int i = 0; i < cylinders; ++i) {
        const int v = values_[i].load(kRelaxed);
        references_[i].store(v, kRelaxed);
        // Only the first kEgtNormReferenceCount cylinders reach the global array; a graph with
        // more cylinders keeps the rest in references_ alone.
        if (i < kEgtNormReferenceCount) gEgtNormReference[i].store(v, kRelaxed);
        sum += v;
    }
    // The average is taken before the mode turns NORM, and barValue uses it to place deviations
    // around it when no maximum increase is set.
    referenceAverage_.store(static_cast<std::int32_t>(sum / cylinders), kRelaxed);
    mode_.store(kModeNorm, kRelaxed);
}

int CylinderBarGraph::shownNumber(int bar) const
{
    if (!inBars(bar)) return 0;
    const int v = values_[bar].load(kRelaxed);
    if (bar >= cylinderCount_) return v;
    switch (mode_.load(kRelaxed)) {
    case kModeLean: {
        const int peak = peaks_[bar].load(kRelaxed);
        // A cylinder within threshold_ of its peak shows its plain value; farther below it shows
        // the negative distance, for example peak 1450 and value 1430 show -20.
        return peak - v < threshold_ ? v : v - peak;
    }
    // In NORM a cylinder shows its deviation from its reference, for example 1420 against 1400
    // shows 20.
    case kModeNorm: return v - references_[bar].load(kRelaxed);
    default: return v;
    }
}

int CylinderBarGraph::barValue(int bar) const
{
    if (!inBars(bar)) return minimum_;
    int b = values_[bar].load(kRelaxed);
    if (bar < cylinderCount_ && mode_.load(kRelaxed) == kModeNorm) {
        const int deviation = b - references_[bar].load(kRelaxed);
        const int increase = gMaxEgtIncrease.load(kRelaxed);
        b = increase < 1 ? deviation + referenceAverage_.load(kRelaxed) : deviation - increase + redLine_;
    }
    // The min and max guard against a minimum above the maximum, so the clamp is always given an
    // ordered range.
    return std::clamp(b, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
}

// Call only after configure; each call starts from a fresh copy of the face, so nothing drawn in
// the previous frame remains.
void CylinderBarGraph::draw(host::DrawContext& dc)
{
    if (!face_ || !work_ || !workDc_) return;
    Dib8& work = *work_;
    // Copying the face first means the numbers, boxes and bars are drawn over a clean background
    // each frame.
    work.copyRect(*face_, 0, 0, width_, height_, 0, 0);
    host::DrawContext& wdc = *workDc_;
    wdc.setBackgroundMode(host::BackgroundMode::Transparent);
    wdc.selectFont(barGraphFont(compact_));
    wdc.selectBrush(host::Brush::hollowBrush());
    // Invalid engine data shows "---" instead of numbers and no bars at all.
    const bool valid = gEngineDataValid.load(kRelaxed) != 0;
    const bool blink = gBlinkOn.load(kRelaxed) != 0;
    const int mode = mode_.load(kRelaxed);
    const int first = firstPeaked_.load(kRelaxed), last = lastPeaked_.load(kRelaxed);

    // 2, 3. Numbers, alternating between two rows, and the lean boxes.
    for (int i = 0; i < barCount_; ++i) {
        wchar_t text[24];
        if (valid)
            host::formatTo(text, std::size(text), L"%d", shownNumber(i));
        else
            host::formatTo(text, std::size(text), L"---");
        const bool alarm = alarms_[i] && alarms_[i]->load(kRelaxed) != 0;
        const bool acknowledged = acknowledged_[i] && acknowledged_[i]->load(kRelaxed) != 0;
        // An alarmed bar's number is red only while the blink phase is on, unless the alarm is
        // acknowledged, which makes it steady red.
        wdc.setTextColour(valid && alarm && (blink || acknowledged) ? host::rgb(255, 0, 0) : kBarWhite);
        const host::Size s = wdc.textExtent(text);
        const int x = columnX(i) + (5 - s.cx) / 2;
        // Even bars put their number on the lower of the two rows and odd bars on the upper one,
        // so neighbouring numbers do not overlap.
        const int y = i % 2 == 0 ? textHeight_ : 0;
        wdc.drawTextAt(x, y, text);
        // In LEAN, the first and last peaked cylinders get a box around their number; the last
        // uses pen 9 and the first pen 1.
        if (mode == kModeLean && (i == first || i == last)) {
            wdc.selectPen(i == last ? gGdi.pens[9] : gGdi.pens[1]);
            wdc.drawRectangle({x - 2, y, x + s.cx, y + s.cy});
        }
    }
    // 4. The mode word.
    if ((mode == kModeLean || mode == kModeNorm) && !compact_) {
        // The mode word uses font 9, so the text font selected above no longer holds after this
        // step.
        wdc.selectFont(gGdi.fonts[9]);
        wdc.setTextColour(kBarWhite);
        const wchar_t* word = mode == kModeLean ? L"LEAN" : L"NORM";
        // One face text line above the bottom, beside the bar labels.
        wdc.drawTextAt(0, height_ - textHeight_, word);
    }
    // 5. Bars.
    if (valid) {
        // In the engine page's EGT display mode cylinder bars take their cylinder colour;
        // otherwise a bar above the red line turns red.
        const bool egtMode = gEngineDisplayMode.load(kRelaxed) == kBarGraphEgtDisplayMode;
        const int base = baseRow();
        for (int i = 0; i < barCount_; ++i) {
            const int b = barValue(i);
            std::uint8_t index = normalIndex_;
            if (egtMode && i < cylinderCount_)
                index = i < 6 ? cylinderIndex_[i] : 255;
            else if (redLine_ != 0 && b > redLine_)
                index = redIndex_;
            // The bar fills h rows upward from the base row, 5 pixels wide, in the chosen palette
            // index.
            const int h = heightOf(b);
            const int x = columnX(i);
            for (int y = base; y > base - h; --y)
                for (int dx = 0; dx < 5; ++dx) work.setPixel(x + dx, y, index);
        }
    }
    // 6. Onto the screen, index 0 transparent.
    dc.copyKeyedFrom(left_, top_, width_, height_, *work.picture(), 0, 0, host::rgb(0, 0, 0));
}

// Peaks are reset before the mode changes, so lean numbers and boxes start from fresh peaks.
void selectLeanFind(CylinderBarGraph& egt)
{
    egt.startLeanFind();
    egt.setMode(CylinderBarGraph::kModeLean);
}

// Stores the references and turns NORM on, or turns the mode off when the graph has no cylinders.
void selectLeanNorm(CylinderBarGraph& egt) { egt.setNormReference(true); }

void selectLeanOff(CylinderBarGraph& egt) { egt.setMode(CylinderBarGraph::kModeOff); }

// Any mode other than LEAN or NORM, including OFF, maps to the third menu choice.
int leanMenuChoice(const CylinderBarGraph& egt)
{
    switch (egt.mode()) {
    case CylinderBarGraph::kModeLean: return 0;
    case CylinderBarGraph::kModeNorm: return 1;
    default: return 2;
    }
}
