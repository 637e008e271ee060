#pragma once
// The "Aux Name Editor" page and its sibling text editors.

#include "setup_pages/text_editor_pages.h"
