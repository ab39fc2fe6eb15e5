// Shared internals of the searching, sorting and set natives.
//
// `find`, `select` and the set natives decide whether an element matches a
// value by the element match below; `unique` by plain equality.  Both
// relations are tested through hashing in the natives that compare every
// element with every other (unique, union, intersect, difference, exclude):
// a hash consistent with the relation sends every candidate to a bucket that
// holds all values it could match, and the bucket is then scanned with the
// relation itself.  That gives exactly the answer of a pairwise scan, also
// when the relation is not transitive (a large integer can equal a decimal
// that equals a different integer), in expected linear time.
#pragma once
#include <cstdint>
#include <vector>

#include "core/value.h"

namespace vanto {

// Does element e match the searched value v?  A datatype! value matches every
// element of that datatype; without case sensitivity chars and string!s
// compare with ASCII letters folded; everything else by `equal?`.
bool element_match(const Value& e, const Value& v, bool case_sensitive);

// Which relation a hash or an index serves.
enum class Relation {
    EQUAL,        // `equal?`, not strict
    FOLDED_MATCH  // element match without case sensitivity
};

// A hash such that related values always hash alike.  Under FOLDED_MATCH a
// datatype! value matches by datatype, which no hash can capture; MatchIndex
// keeps those apart.
uint64_t relation_hash(const Value& v, Relation rel);

// A set of cells that answers "does x relate to any cell added so far?".  It
// keeps pointers to the cells, which must stay in place while it is used.
class MatchIndex {
public:
    MatchIndex(Relation rel, std::size_t expected);
    void add(const Value* v);
    // Under EQUAL: some added cell equals x.  Under FOLDED_MATCH: x matches
    // some added cell (x as the element, the added cell as the value).
    bool contains(const Value& x) const;

private:
    struct Slot {
        uint64_t hash;
        const Value* value;  // null when the slot is empty
    };
    void grow();

    Relation rel_;
    std::vector<Slot> slots_;  // open addressing, linear probing, power of two
    std::size_t used_ = 0;
    bool datatypes_[TYPE_COUNT] = {};  // FOLDED_MATCH: datatype! values added, by the id they name
};

// A refinement's flag slot: given when it holds logic true.
inline bool flag_given(const Value& flag) { return flag.type == T_LOGIC && flag.logic; }

// Registration of the sibling files; register_search_natives() calls them.
void register_sort_natives();
void register_set_natives();
void register_text_natives();

}  // namespace vanto
