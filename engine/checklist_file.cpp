#include "engine/checklist_file.h"

#include "host/file.h"

#include <cctype>

namespace {

constexpr std::size_t kItemGrowth = 32;
constexpr std::size_t kMaxFileBytes = 4u << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool keywordIs(std::string_view keyword, std::string_view wanted)
{
    if (keyword.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(keyword[i])) != wanted[i]) return false;
    }
    return true;
}

// Appends a checklist to a chain when it has items; frees it otherwise.
void keepIfItems(ChecklistChain& chain, Checklist* list)
{
    if (!list) return;
    if (list->items.empty()) {
        delete list;
        return;
    }
    list->previous = chain.tail;
    if (chain.tail) chain.tail->next = list;
    else chain.head = list;
    chain.tail = list;
    ++chain.count;
}

}  // namespace

void Checklist::addItem(std::string_view text)
{
    if (items.size() == items.capacity()) items.reserve(items.capacity() + kItemGrowth);
    items.push_back(std::make_unique<ChecklistItem>(ChecklistItem{std::string(text)}));
}

void freeChecklistChain(Checklist* head)
{
    while (head) {
        Checklist* next = head->next;
        delete head;
        head = next;
    }
}

ChecklistChain parseChecklistText(std::string_view bytes)
{
    ChecklistChain chain;
    Checklist* reading = nullptr;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // One line as the reader takes it: up to and with an LF, at most 127 characters.
        std::size_t end = at;
        while (end < bytes.size() && end - at < kChecklistLineChars) {
            if (bytes[end++] == '\n') break;
        }
        std::string_view line = bytes.substr(at, end - at);
        at = end;

        std::size_t p = 0;
        while (p < line.size() && isBlank(line[p])) ++p;
        const std::size_t keywordStart = p;
        while (p < line.size() && !isBlank(line[p])) ++p;
        if (p >= line.size()) continue;  // no blank or tab after the keyword
        const std::string_view keyword = line.substr(keywordStart, p - keywordStart);
        ++p;
        while (p < line.size() && isBlank(line[p])) ++p;
        std::string_view value = line.substr(p);
        const std::size_t cut = value.find_first_of("\r\n");
        if (cut != std::string_view::npos) value = value.substr(0, cut);

        if (keywordIs(keyword, "list")) {
            keepIfItems(chain, reading);
            reading = new Checklist;
            reading->name.assign(value);
        } else if (keywordIs(keyword, "item")) {
            if (reading) reading->addItem(value);
        }
    }
    keepIfItems(chain, reading);
    return chain;
}

std::string writeChecklistText(const Checklist* head)
{
    std::string out;
    for (const Checklist* list = head; list; list = list->next) {
        out += "list ";
        out += list->name;
        out += "\r\n";
        for (const auto& item : list->items) {
            out += "item ";
            out += item->text;
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

bool checklistTextDamaged(std::string_view bytes, const ChecklistChain& parsed)
{
    // A last line without its line end is read as it stands and is not damage: pilots write this
    // file with their own editors, many of which save no line end after the last line, and a
    // notice at every start for such a file would teach them to ignore it. A file cut inside its
    // last line is the same bytes and cannot be told apart; a file whose end was lost in a power
    // cut mostly reads as zero bytes there, which is damage below.
    bool content = false;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\r' && b != '\n' && b != '\f' && b != 0x1A) return true;
        if (b > ' ') content = true;
    }
    return content && parsed.count == 0;
}

bool readChecklistFile(std::wstring_view unitPath, ChecklistChain& out, bool* damaged)
{
    host::File file = host::File::open(unitPath, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!file) return false;
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < kMaxFileBytes) {
        const host::IoResult got = file.read(buffer, sizeof buffer);
        if (!got || got.bytes == 0) break;
        bytes.append(buffer, got.bytes);
    }
    file.close();
    if (bytes.size() > kMaxFileBytes) bytes.resize(kMaxFileBytes);
    out = parseChecklistText(bytes);
    if (damaged) *damaged = checklistTextDamaged(bytes, out);
    return true;
}

bool writeChecklistFile(std::wstring_view unitPath, const Checklist* head)
{
    return writeChecklistBytes(unitPath, writeChecklistText(head));
}

bool writeChecklistBytes(std::wstring_view unitPath, const std::string& bytes)
{
    host::File file =
        host::File::open(unitPath, host::Access::write, host::Share::none, host::Disposition::createAlways);
    if (!file) return false;
    const host::IoResult wrote = file.write(bytes.data(), bytes.size());
    const bool closed = file.close();
    return wrote && wrote.bytes == bytes.size() && closed;
}
