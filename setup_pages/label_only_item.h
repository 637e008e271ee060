#pragma once
// A status line or action of a maintenance page whose behaviour is not built yet: its label, key 0,
// no value and no action. The classes of the maintenance pages derive from it until their own
// drawing, values and actions are built.

#include "settings/read_only_item.h"

class LabelOnlyItem : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;

    // No value yet.
    void drawValue(host::DrawContext&, const host::Rect&) override {}
};

// A status line that reads one of several sensors or units (the index it was built with).
class IndexedLabelOnlyItem : public LabelOnlyItem {
public:
    IndexedLabelOnlyItem(const wchar_t* label, int index) : LabelOnlyItem(label), index_(index) {}

    int index() const { return index_; }

private:
    int index_;
};
