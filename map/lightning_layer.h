#pragma once
// The WX-500 strikes on the moving map. Not built yet: nothing is drawn.


namespace host { class DrawContext; }

void drawLightningLayer(host::DrawContext& dc);
