// The engine widget card's drawing code, built into the test programs of this folder.
#include "tools/widgetcard/widget_card.cpp"
