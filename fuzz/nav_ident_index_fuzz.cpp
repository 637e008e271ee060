// The identifier index on arbitrary unpacked bytes: searches, the walk over every entry and the
// renumbering of an insertion. Checked: nothing reads or writes outside the bytes (the
// sanitizers); a search finds only an entry that the walk also meets with that identifier, kind,
// cell and index; an index whose identifiers are all padded walks only identifiers of one to five
// characters; the renumbering changes no byte but entry indices, and those by one.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "navdb/nav_ident_index.h"

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NavIdentIndex index(std::vector<std::uint8_t>(data, data + size));
    std::set<std::tuple<std::string, unsigned, std::uint32_t, std::uint32_t>> entries;
    std::vector<std::pair<unsigned, std::uint32_t>> kindCells;
    const bool padded = index.identifiersPadded();
    index.forEachPacked([&](std::uint8_t kind, const char* ident, std::uint32_t cell, std::uint32_t i) {
        entries.emplace(ident, kind, cell, i);
        kindCells.emplace_back(kind, cell);
        // A padded identifier is what a search can ask for: one to five characters.
        const std::size_t length = std::strlen(ident);
        if (padded) FUZZ_CHECK(length >= 1 && length <= 5);
    });
    // Identifiers to look for: fixed ones and those the walk met.
    std::vector<std::string> idents = {"A", "AB", "ABC", "ABCD", "ABCDE", "KXYZ"};
    for (const auto& e : entries) {
        if (idents.size() >= 24) break;
        idents.push_back(std::get<0>(e));
    }
    for (const std::string& ident : idents) {
        for (std::uint32_t n = 0; n < 8; ++n) {
            const NavIdentMatch m = index.find(ident.c_str(), n);
            if (!m.found()) break;
            FUZZ_CHECK(entries.count({ident, m.kind, m.cell, m.index}) == 1);
        }
    }
    const std::uint32_t cell = size > 1 ? static_cast<std::uint32_t>(data[0] | (data[1] << 8)) : 0;
    const std::uint8_t kind = size > 2 ? data[2] : 0;
    const std::vector<std::uint8_t> before = index.bytes();
    index.registerRecord(nullptr, cell, kind, 0);
    const std::vector<std::uint8_t>& after = index.bytes();
    FUZZ_CHECK(after.size() == before.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) changed += before[i] != after[i];
    if (index.wellFormed()) {
        std::size_t raised = 0;
        for (const auto& [k, c] : kindCells) raised += k == kind && c == cell;
        // Each raised entry changes one or two bytes of its index (a carry).
        FUZZ_CHECK(changed <= 2 * raised);
    }
    return 0;
}
