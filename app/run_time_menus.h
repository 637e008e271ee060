#pragma once
// Prompts of the run-time menus that the set-up pages show a line for. Not built yet: none of
// these menus is ever up.

bool isServoTestPrompt();
bool isServoDirectionMenu();
bool isAhrsLoadSourceMenu();
