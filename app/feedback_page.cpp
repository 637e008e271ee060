#include "app/feedback_page.h"

void drawFeedbackPage(host::DrawContext&, int, int, int, int) {}
