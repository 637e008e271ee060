#pragma once
// The flight display's data-box cells: the kind a cell's setting stores and the text it shows.

#include <cstddef>

// The kind stored in the eight cell settings (0 an empty cell, 1 to 77 a value or a label).
enum DataFieldKind : int {};

// Writes the cell text of the kind, zero-terminated; a kind outside 1 to 77 writes nothing.
void formatDataField(wchar_t* buffer, DataFieldKind kind);
