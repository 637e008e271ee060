/*
 * Tests the checklist text format on its own: the parser, the check for damaged text, the writer
 * and how a list's item storage grows. Each parser case goes through parse(), which walks the
 * parsed chain from head to tail, checks every node's back link and the tail pointer, and copies
 * names and item texts into plain vectors. It frees the chain before returning, so the tests
 * compare only values and hold no nodes.
 */
#include "engine/checklist_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A flat copy of one parsed chain, so that EXPECT_EQ can compare whole vectors; count holds the
// chain's own count, which is checked apart from the names.
struct Parsed {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> items;
    int count = 0;
};

Parsed parse(const std::string& text)
{
    ChecklistChain chain = parseChecklistText(text);
    Parsed p;
    p.count = chain.count;
    // Walking forward, each node's previous must be the node visited just before it, and the first
    // node's must be null.
    const Checklist* previous = nullptr;
    for (const Checklist* list = chain.head; list; list = list->next) {
        EXPECT_EQ(list->previous, previous);
        previous = list;
        p.names.push_back(list->name);
        std::vector<std::string> items;
        for (const auto& item : list->items) items.push_back(item->text);
        p.items.push_back(items);
    }
    // After the walk, previous is the last node, or null when nothing was parsed; so an empty
    // chain must also have a null tail.
    EXPECT_EQ(chain.tail, previous);
    // The names and items were copied into std::string above, so freeing here leaves p whole.
    freeChecklistChain(chain.head);
    return p;
}

TEST(ChecklistFile, ParserCases)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> items;
    } cases[] = {
        {"CR LF and LF", "list Before Start\r\nitem Fuel ON\r\nitem Mixture RICH\nlist Run-up\nitem RPM 1800\n",
         {"Before Start", "Run-up"}, {{"Fuel ON", "Mixture RICH"}, {"RPM 1800"}}},
        {"a list followed by a list drops the first", "list Empty\r\nlist Full\r\nitem One\r\n", {"Full"}, {{"One"}}},
        {"items before the first list are ignored", "item Lost\r\nlist A\r\nitem Kept\r\n", {"A"}, {{"Kept"}}},
        {"keywords in any case", "LIST Upper\r\nItEm Mixed\r\nITEM Caps\r\n", {"Upper"}, {{"Mixed", "Caps"}}},
        {"several blanks and tabs", "  \tlist \t  Spaced name\r\n\titem   \tvalue  with blanks \r\n",
         {"Spaced name"}, {{"value  with blanks "}}},
        {"a keyword alone is ignored", "list A\r\nitem\r\nitem\nitem B\r\nlist\r\nitem C\r\n", {"A"}, {{"B", "C"}}},
        {"other keywords are ignored", "list A\r\nnote x\r\nitem B\r\n", {"A"}, {{"B"}}},
        {"an empty value", "list \r\nitem \r\n", {""}, {{""}}},
        {"the last list without items is dropped", "list A\r\nitem B\r\nlist C\r\n", {"A"}, {{"B"}}},
        {"no line end at the end", "list A\r\nitem B", {"A"}, {{"B"}}},
        {"nothing", "", {}, {}},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.names, c.names) << c.what;
        EXPECT_EQ(p.items, c.items) << c.what;
        // Dropped lists must not be counted: for "list Empty\r\nlist Full" the count is 1, not 2.
        EXPECT_EQ(p.count, static_cast<int>(c.names.size())) << c.what;
    }
}

TEST(ChecklistFile, DamagedTextCases)
{
    // Texts with NUL bytes are built with an explicit length, because a literal would stop at the
    // first NUL: "list A\r\nitem B\0\r\n" is 6 + 2 + 6 + 1 + 2 = 17 bytes, and the case with four
    // zeros after a 16-byte file is 20.
    const struct {
        const char* what;
        std::string text;
        bool damaged;
    } cases[] = {
        {"a good file", "list A\r\nitem B\r\n", false},
        {"nothing", "", false},
        {"blank lines only", "\r\n \t\r\n", false},
        {"form feed and an end-of-file mark", "list A\r\nitem B\f\r\n\x1A", false},
        {"Latin-1 text", "list Vorflug\r\nitem Kraftstoff \xDC\r\n", false},
        {"a NUL byte", std::string("list A\r\nitem B\0\r\n", 17), true},
        {"another control byte", "list A\r\nitem \003B\r\n", true},
        {"text and no checklist", "hello world\r\n", true},
        {"a list without items", "list A\r\n", true},
        // An editor's file without a line end after its last line is whole: the same bytes as a
        // file cut inside that line, and read as the line it holds.
        {"no line end after the last item", "list A\r\nitem B\r\nitem Fuel sel", false},
        {"LF line ends, none after the last", "list A\nitem B", false},
        {"a last line of a keyword alone", "list A\r\nitem B\r\nite", false},
        {"a CR and no LF at the end", "list A\r\nitem B\r", false},
        {"a whole last line", "list A\r\nitem B\r\n", false},
        {"no line end and no checklist", "list A\r\nitem", true},
        {"zero bytes after the last line", std::string("list A\r\nitem B\r\n\0\0\0\0", 20), true},
        {"blanks after the last line end", "list A\r\nitem B\r\n  ", false},
    };
    for (const auto& c : cases) {
        ChecklistChain chain = parseChecklistText(c.text);
        // The check gets both the raw bytes and the parse result: "" parses to nothing and is
        // whole, while "list A\r\n" also parses to nothing but is damaged.
        EXPECT_EQ(checklistTextDamaged(c.text, chain), c.damaged) << c.what;
        freeChecklistChain(chain.head);
    }
}

TEST(ChecklistFile, ALongLineIsReadAsSeveralLines)
{
    // 200 characters: the first 127 are one line, the rest a second one.
    const std::string first = "item " + std::string(122, 'a');
    // With "item " and 122 'a's the first piece is 127 bytes, and 73 'b's bring the line to 200.
    const std::string rest = std::string(73, 'b');
    Parsed p = parse("list A\r\n" + first + rest + "\r\n");
    ASSERT_EQ(p.items.size(), 1u);
    // The tail of 'b's has no keyword, so it adds no item.
    EXPECT_EQ(p.items[0], std::vector<std::string>{std::string(122, 'a')});
    // The rest counts only when it starts with a keyword.
    const std::string keywordRest = "item tail" + std::string(64, 'c');
    p = parse("list A\r\n" + first + keywordRest + "\r\n");
    ASSERT_EQ(p.items.size(), 1u);
    // The second piece is read as its own item line, with the value that follows the keyword.
    EXPECT_EQ(p.items[0], (std::vector<std::string>{std::string(122, 'a'), "tail" + std::string(64, 'c')}));
}

TEST(ChecklistFile, WriterBytes)
{
    ChecklistChain chain = parseChecklistText("list One\r\nitem a\r\nitem b %22%\r\nlist Two\nitem c\n");
    // Whatever the input's line ends, the writer puts CR LF after every line and a blank CR LF
    // line after each list; the %22% marker is written as it was read.
    EXPECT_EQ(writeChecklistText(chain.head), "list One\r\nitem a\r\nitem b %22%\r\n\r\nlist Two\r\nitem c\r\n\r\n");
    // What the writer gives reads back the same.
    ChecklistChain again = parseChecklistText(writeChecklistText(chain.head));
    // The round trip compares the writer's outputs, so it checks that the writer's own form reads
    // back unchanged.
    EXPECT_EQ(writeChecklistText(again.head), writeChecklistText(chain.head));
    freeChecklistChain(again.head);
    freeChecklistChain(chain.head);
    // An empty chain gives an empty text.
    EXPECT_EQ(writeChecklistText(nullptr), "");
}

TEST(ChecklistFile, ItemsGrowThirtyTwoAtATime)
{
    Checklist list;
    for (int i = 0; i < 33; ++i) list.addItem("x");
    // The first 32 items fit in one block, and the 33rd adds a second block of 32, so the capacity
    // is 64.
    EXPECT_EQ(list.items.capacity(), 64u);
    // itemCount follows the items added, not the capacity.
    EXPECT_EQ(list.itemCount(), 33);
}

}  // namespace
