#pragma once
// What a data file holds for a person who changed some of it, once the shipped file has changed too.
#include <string>
#include <vector>

#include "common/value.hpp"

namespace vexmoro {

// Merges the person's document `mine` with the shipped document `shipped`. `base` is the shipped
// document `mine` was made from (as it was when `mine` was last saved), or null when that is not
// known. Maps are merged member by member; any other value (lists included) is taken whole:
//  - what the person did not change since `base` takes the shipped value (also when an update
//    removed it: it goes; of a map the update removed, the members the person changed stay);
//  - what the update did not change keeps the person's value (also a member the person removed);
//  - what both changed, or anything while `base` is null, keeps the person's value;
//  - a member only `shipped` has, and that the person did not remove, is added after the others.
// `added`, when given, gets the slash path of every member added from `shipped` that `mine` lacked
// (the path of a map added whole, not of its members), in document order.
Value merge_documents(const Value* base, const Value& mine, const Value& shipped,
                      std::vector<std::string>* added = nullptr);

}  // namespace vexmoro
