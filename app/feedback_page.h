#pragma once
// The feedback report page. Not built yet: draws nothing.

namespace host { class DrawContext; }

void drawFeedbackPage(host::DrawContext& dc, int left, int top, int right, int bottom);
