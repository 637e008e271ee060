/*
 * Ignores its argument and returns 0.
 */
#include "settings/wx500_status_key.h"

int openWx500StatusKey(int) { return 0; }
