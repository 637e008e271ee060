// The CHECKLIST.TXT parser over arbitrary bytes, and the writer over what it read.
//
// Checked: the chain is linked both ways with its tail and count; every checklist has an item;
// no name or item holds a CR or LF or is longer than a line; what the writer gives parses back to
// the same bytes; the damage check never calls an empty file damaged, and never a file read into
// checklists that holds no control byte.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "engine/checklist_file.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ChecklistChain chain = parseChecklistText(bytes);
    int count = 0;
    const Checklist* previous = nullptr;
    for (const Checklist* list = chain.head; list; list = list->next) {
        FUZZ_CHECK(list->previous == previous);
        FUZZ_CHECK(!list->items.empty());
        FUZZ_CHECK(list->name.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(list->name.size() <= kChecklistLineChars);
        for (const auto& item : list->items) {
            FUZZ_CHECK(item->text.find_first_of("\r\n") == std::string::npos);
            FUZZ_CHECK(item->text.size() <= kChecklistLineChars - 5);
        }
        previous = list;
        ++count;
    }
    FUZZ_CHECK(chain.tail == previous);
    FUZZ_CHECK(chain.count == count);
    const bool damaged = checklistTextDamaged(bytes, chain);
    if (size == 0) FUZZ_CHECK(!damaged);
    bool control = false;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\r' && b != '\n' && b != '\f' && b != 0x1A) control = true;
    }
    if (count > 0 && !control) FUZZ_CHECK(!damaged);
    const std::string written = writeChecklistText(chain.head);
    ChecklistChain again = parseChecklistText(written);
    FUZZ_CHECK(writeChecklistText(again.head) == written);
    freeChecklistChain(again.head);
    freeChecklistChain(chain.head);
    return 0;
}
