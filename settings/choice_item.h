#pragma once
// A setting picked from an option list. It stores the chosen option's value (not its position)
// in the bound variable and as its text form, so a saved value still finds its option after
// options were added in front of it.

#include "settings/option_list.h"
#include "settings/setup_item.h"

#include <atomic>

class ChoiceItem : public SetupItem {
public:
    // Takes a reference on the list; the default index is stored as given.
    ChoiceItem(SettingKey key, const wchar_t* label, OptionList* list, int defaultIndex, std::atomic<int>* bound);
    ~ChoiceItem() override;

    void parseValue(const char* text) override;
    int formatValue(char* buffer, std::size_t size) override;
    bool valueEquals(const char* text) override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // The next option that is not disabled; no wrap.
    void increment() override;
    // The previous option that is not disabled; no wrap.
    void decrement() override;

    // Makes the index current and writes its value to the bound variable.
    virtual void onIndexChanged(int index);
    // The label of the current option (buffer of kOptionLabelSize characters).
    virtual const wchar_t* optionLabel(wchar_t* buffer);

    // Stores the pointer; a non-null one receives the current value at once.
    void setBound(std::atomic<int>* bound);
    int value() const { return list_->valueAt(index()); }
    // Selects the option nearest to value; returns the value now held.
    int setValue(int value);
    int index() const { return index_.load(std::memory_order_relaxed); }
    OptionList* list() const { return list_; }

private:
    void writeBound();

    OptionList* list_;
    std::atomic<int> index_;
    std::atomic<int>* bound_ = nullptr;
};
