// Stand-in for the data-field texts until they are built: every kind writes nothing.
#include "pfd/data_fields.h"

void formatDataField(wchar_t*, DataFieldKind) {}
