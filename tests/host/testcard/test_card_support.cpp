// The test card's drawing code, built into the test programs of this folder.
#include "tools/testcard/test_card.cpp"
