#pragma once
// The (cell, index) pairs an area query found, in chunks of up to 1024 indices per cell.

#include <cstdint>
#include <memory>

struct NavQueryNode {
    static constexpr std::uint32_t kCapacity = 1024;
    std::uint32_t cell = 0;
    std::uint32_t count = 0;
    std::uint32_t indices[kCapacity];
    NavQueryNode* next = nullptr;
};

class NavQueryResult {
public:
    explicit NavQueryResult(std::uint32_t kind) : kind_(kind) {}
    NavQueryResult(const NavQueryResult&) = delete;
    NavQueryResult& operator=(const NavQueryResult&) = delete;

    // Adds one pair; dropped when a new node cannot be allocated.
    void append(std::uint32_t cell, std::uint32_t index);
    // Frees a result made by NavDatabase::queryArea (null does nothing).
    static void free(NavQueryResult* result);

    std::uint32_t kind() const { return kind_; }
    std::uint32_t total() const { return total_; }
    const NavQueryNode& first() const { return first_; }

private:
    ~NavQueryResult();
    std::uint32_t kind_;
    std::uint32_t total_ = 0;
    NavQueryNode first_;
    NavQueryNode* last_ = &first_;
};

struct NavQueryResultFree {
    void operator()(NavQueryResult* r) const { NavQueryResult::free(r); }
};
using NavQueryResultPtr = std::unique_ptr<NavQueryResult, NavQueryResultFree>;

class NavQueryIterator {
public:
    void begin(const NavQueryResult& result);
    void next();
    bool atEnd() const { return node_ == nullptr; }
    std::uint32_t cell() const { return cell_; }
    std::uint32_t index() const { return index_; }

private:
    void settle();
    const NavQueryNode* node_ = nullptr;
    std::uint32_t pos_ = 0;
    std::uint32_t cell_ = 0;
    std::uint32_t index_ = 0;
};
