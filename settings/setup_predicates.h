#pragma once
// Hide predicates that the setting declarations hand to their items.

// While "ARINC Module Connected" is 0.
int hideWithoutArincModule();
// Always.
int alwaysHidden();
