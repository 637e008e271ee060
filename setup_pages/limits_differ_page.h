#pragma once
// The "LIMITS DIFFER FROM OTHER DISPLAYS" page: the engine limits whose values another display
// reported differently, offered when the pilot accepts the power-up status page.

// With "Compare Limits" on and at least one differing key known to the display link: fills
// gLimitsDifferItems with the set-up item of each key (keys without an item are skipped), makes
// gLimitsDifferPage the current set-up page and switches to its page. True when it did.
bool showLimitsDifferPage();
