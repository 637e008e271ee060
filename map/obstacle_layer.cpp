/*
 * Provides the obstacle layer's draw call, which ignores its box and draws nothing.
 */
#include "map/obstacle_layer.h"

void drawObstacleLayer(host::DrawContext&, float, float, float, float) {}
