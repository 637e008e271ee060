#pragma once
// The checklists' data and their file, CHECKLIST.TXT: 8-bit text read as lines of at most 127
// characters (a longer line is read as several), CR LF or LF.
//
//   list <name>     starts a checklist; the one before it is kept only when it has items
//   item <text>     an item of the checklist being read (ignored before the first "list")
//
// Keywords are compared without regard to case and run to the first blank or tab (a line without
// one is ignored); the value starts after that character and its blanks and tabs, and ends at the
// first CR or LF. Any other keyword is ignored. The writer gives "list %s\r\n", "item %s\r\n" per
// item and "\r\n" after each checklist.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One line of a checklist (at most 122 characters, as read).
struct ChecklistItem {
    std::string text;
};

// A checklist: its name (empty: none, shown "(UNTITLED)") and its items, in a doubly linked
// chain in file order. A chain belongs to whoever holds its head.
struct Checklist {
    std::string name;
    std::vector<std::unique_ptr<ChecklistItem>> items;  // grows by 32 entries at a time
    Checklist* previous = nullptr;
    Checklist* next = nullptr;

    void addItem(std::string_view text);
    int itemCount() const { return static_cast<int>(items.size()); }
};

// A chain with its tail and the number of checklists in it.
struct ChecklistChain {
    Checklist* head = nullptr;
    Checklist* tail = nullptr;
    int count = 0;
};

// Frees a chain with all its names and items (null: nothing).
void freeChecklistChain(Checklist* head);
// The length of a line as the reader cuts it.
inline constexpr std::size_t kChecklistLineChars = 127;

// Parses file bytes into a new chain (empty when no checklist has an item).
ChecklistChain parseChecklistText(std::string_view bytes);
// The file bytes of a chain.
std::string writeChecklistText(const Checklist* head);

// Reads a whole file (at most 4 MB are read) and parses it; false when it cannot be opened.
// damaged (when given) tells whether the bytes are not a whole checklist file
// (checklistTextDamaged).
bool readChecklistFile(std::wstring_view unitPath, ChecklistChain& out, bool* damaged = nullptr);
// A checklist file is text: damaged when it holds a NUL or another control byte that no text
// line has (tab, CR, LF, form feed and the end-of-file mark 0x1A are text), or when it holds more
// than blanks and yet no checklist comes out of it. A last line without a line end is not damage:
// editors save files that way (it reads as the line it holds).
bool checklistTextDamaged(std::string_view bytes, const ChecklistChain& parsed);
// Writes a chain to a new file at unitPath (created always); false when it cannot be created or
// written whole.
bool writeChecklistFile(std::wstring_view unitPath, const Checklist* head);
bool writeChecklistBytes(std::wstring_view unitPath, const std::string& bytes);
