#pragma once
// The RUNWAY/CANCEL knob menu of the synthetic approach's runway choice, the list of candidates the
// soft-key bar draws beside it, and the menu services the bar asks about the choice.

namespace host { class DrawContext; }

// The empty soft-key menu with RUNWAY (knob 1) and CANCEL (knob 2), pinned, RUNWAY engaged, mode 4;
// the calibration menu instead while an angle-of-attack calibration runs.
void showRunwayKnobMenu();
// Back to the page's menu while the RUNWAY/CANCEL knob menu is installed.
void refreshRunwayKnobMenu();
// One line per candidate with its name; a candidate with a tailwind of 10 kt or more is black on
// yellow; the selected one is framed. The caller holds the advisory mutex or takes none (it is
// taken here, the mutex being recursive).
void drawRunwayChoices(host::DrawContext& dc);
// Fills gMenuServices' runway entries (sapActive, runwayAdvisoryState, runwayKnobMenu,
// showRunwayKnobMenu, drawRunwayChoices).
void registerRunwayKnobServices();
