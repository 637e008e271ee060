/*
 * Keeps area-query hits as a chain of fixed-size nodes, each holding indices of a single cell.
 * append fills the last node and chains on a new one when needed. The iterator walks the nodes in
 * order and skips any node with no indices.
 */
#include "navdb/nav_query_result.h"

#include <new>

NavQueryResult::~NavQueryResult()
{
    // first_ is a member, so only the chained nodes are deleted.
    NavQueryNode* n = first_.next;
    while (n) {
        NavQueryNode* next = n->next;
        delete n;
        n = next;
    }
}

void NavQueryResult::free(NavQueryResult* result) { delete result; }

void NavQueryResult::append(std::uint32_t cell, std::uint32_t index)
{
    NavQueryNode* node = last_;
    if (node->count == 0) {
        node->cell = cell;
    } else if (node->cell != cell || node->count >= NavQueryNode::kCapacity) {
        NavQueryNode* added = new (std::nothrow) NavQueryNode;
        if (!added) return;
        added->cell = cell;
        node->next = added;
        last_ = node = added;
    }
    node->indices[node->count++] = index;
    ++total_;
}

void NavQueryIterator::begin(const NavQueryResult& result)
{
    node_ = &result.first();
    pos_ = 0;
    settle();
}

void NavQueryIterator::next()
{
    if (!node_) return;
    ++pos_;
    settle();
}

void NavQueryIterator::settle()
{
    // An empty first node, as in a result with no hits, leaves atEnd true right after begin.
    while (node_ && pos_ >= node_->count) {
        node_ = node_->next;
        pos_ = 0;
    }
    if (node_) {
        cell_ = node_->cell;
        index_ = node_->indices[pos_];
    }
}
