/*
 * Implements a dynamic value with Python's kinds and error wording, and the map that keeps its
 * members in insertion order. A value carries a kind tag, which the accessors test before they
 * hand out the matching field, throwing TypeError on a mismatch. Containers sit behind shared
 * pointers: same() asks whether two values share one, and deep_copy() separates them. Equality and
 * hash() must change together, because Value::set compares only elements of one hash. Map lookups
 * go through index_of(), which needs index_ to be either empty or complete.
 */
#include "common/value.hpp"

#include <cmath>
#include <functional>

#include "common/formatting.hpp"

namespace vexmoro {

// ---- ValueMap ---------------------------------------------------------------------------

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.first, e.second);
}

namespace {
constexpr std::size_t kIndexFrom = 16;  // members; smaller maps are scanned
}  // namespace

// Returns the place of key in entries_, or -1. A non-empty index_ answers alone, with no scan
// behind it, so it must hold every key with its current place.
std::ptrdiff_t ValueMap::index_of(const std::string& key) const {
    if (!index_.empty()) {
        auto found = index_.find(key);
        return found == index_.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == key) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// The key must not be present yet, or the new entry would stay hidden behind the old one. The
// first 15 members are just stored; the 16th builds the index for all of them, and later ones add
// themselves singly.
void ValueMap::append_entry(const std::string& key, Value value) {
    entries_.emplace_back(key, std::move(value));
    if (!index_.empty()) {
        index_.emplace(key, entries_.size() - 1);
    } else if (entries_.size() >= kIndexFrom) {
        for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
    }
}

void ValueMap::clear() {
    entries_.clear();
    index_.clear();
}

bool ValueMap::contains(const std::string& key) const { return index_of(key) >= 0; }

Value& ValueMap::at(const std::string& key) {
    auto i = index_of(key);
    if (i < 0) throw KeyError(key);
    return entries_[static_cast<std::size_t>(i)].second;
}

const Value& ValueMap::at(const std::string& key) const {
    auto i = index_of(key);
    if (i < 0) throw KeyError(key);
    return entries_[static_cast<std::size_t>(i)].second;
}

Value* ValueMap::find(const std::string& key) {
    auto i = index_of(key);
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].second;
}

const Value* ValueMap::find(const std::string& key) const {
    auto i = index_of(key);
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].second;
}

// Overwriting keeps the member's place: setting a to 3 in {a: 1, b: 2} gives {a: 3, b: 2}.
void ValueMap::set(const std::string& key, Value value) {
    auto i = index_of(key);
    if (i < 0) append_entry(key, std::move(value));
    else entries_[static_cast<std::size_t>(i)].second = std::move(value);
}

// Unlike at(), a missing key is added with a default Value instead of throwing, so merely reading
// through this can grow the map.
Value& ValueMap::operator[](const std::string& key) {
    auto i = index_of(key);
    if (i >= 0) return entries_[static_cast<std::size_t>(i)].second;
    append_entry(key, Value());
    return entries_.back().second;
}

bool ValueMap::erase(const std::string& key) {
    auto i = index_of(key);
    if (i < 0) return false;
    entries_.erase(entries_.begin() + i);
    if (!index_.empty()) {
        index_.erase(key);
        // The members behind the removed one have moved down, so after removing place 3 the old
        // place 4 must be indexed as 3, and so on. The index stays in use below kIndexFrom
        // members, until the map is empty.
        for (std::size_t k = static_cast<std::size_t>(i); k < entries_.size(); ++k) index_[entries_[k].first] = k;
    }
    return true;
}

std::vector<std::string> ValueMap::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

// ---- Value ------------------------------------------------------------------------------

Value Value::list(ValueList items) {
    Value v;
    v.kind_ = Kind::List;
    v.list_ = std::make_shared<ValueList>(std::move(items));
    return v;
}

Value Value::tuple(ValueList items) {
    Value v = list(std::move(items));
    v.kind_ = Kind::Tuple;
    return v;
}

// The first of several equal elements stays, in the order given: 1, 1.0, 2 becomes {1, 2}, since 1
// and 1.0 are equal and hash alike.
Value Value::set(ValueList items) {
    Value v;
    v.kind_ = Kind::Set;
    v.list_ = std::make_shared<ValueList>();
    v.list_->reserve(items.size());
    // Equal values hash alike, so only elements of one hash are compared: linear, not quadratic.
    std::unordered_multimap<std::size_t, std::size_t> kept;  // hash -> place in the set
    for (auto& item : items) {
        const std::size_t h = item.hash();
        auto [first, last] = kept.equal_range(h);
        bool seen = false;
        for (auto it = first; it != last && !seen; ++it) seen = (*v.list_)[it->second] == item;
        if (seen) continue;
        kept.emplace(h, v.list_->size());
        v.list_->push_back(std::move(item));
    }
    return v;
}

Value Value::map(ValueMap m) { return Value(std::move(m)); }

const char* Value::type_name() const {
    switch (kind_) {
        case Kind::None: return "NoneType";
        case Kind::Bool: return "bool";
        case Kind::Int: return "int";
        case Kind::Float: return "float";
        case Kind::Text: return "str";
        case Kind::List: return "list";
        case Kind::Tuple: return "tuple";
        case Kind::Set: return "set";
        case Kind::Map: return "dict";
    }
    return "object";
}

static TypeError wrong_kind(const Value& v, const char* wanted) {
    return TypeError(std::string("expected ") + wanted + ", got " + v.type_name());
}

bool Value::as_bool() const {
    if (kind_ != Kind::Bool) throw wrong_kind(*this, "bool");
    return b_;
}

int64_t Value::as_int() const {
    if (kind_ == Kind::Int) return i_;
    if (kind_ == Kind::Float) return float_to_int64(d_);
    throw wrong_kind(*this, "int");
}

double Value::as_float() const {
    if (kind_ == Kind::Float) return d_;
    if (kind_ == Kind::Int) return static_cast<double>(i_);
    throw wrong_kind(*this, "float");
}

const std::string& Value::as_text() const {
    if (kind_ != Kind::Text) throw wrong_kind(*this, "str");
    return *s_;
}

ValueList& Value::as_list() {
    if (!is_sequence()) throw wrong_kind(*this, "list");
    return *list_;
}

const ValueList& Value::as_list() const {
    if (!is_sequence()) throw wrong_kind(*this, "list");
    return *list_;
}

ValueMap& Value::as_map() {
    if (kind_ != Kind::Map) throw wrong_kind(*this, "dict");
    return *map_;
}

const ValueMap& Value::as_map() const {
    if (kind_ != Kind::Map) throw wrong_kind(*this, "dict");
    return *map_;
}

bool Value::truthy() const {
    switch (kind_) {
        case Kind::None: return false;
        case Kind::Bool: return b_;
        case Kind::Int: return i_ != 0;
        case Kind::Float: return d_ != 0.0;
        case Kind::Text: return !s_->empty();
        case Kind::List:
        case Kind::Tuple:
        case Kind::Set: return !list_->empty();
        case Kind::Map: return !map_->empty();
    }
    return false;
}

// The question depends on the kind: a key of a map, a whole text element of a list, tuple or set,
// or a substring of a text. So "ab" is in the text "cab" but not in the list ["cab"].
bool Value::contains(const std::string& key) const {
    switch (kind_) {
        case Kind::Map: return map_->contains(key);
        case Kind::List:
        case Kind::Tuple:
        case Kind::Set:
            for (const auto& e : *list_)
                if (e.is_text() && e.as_text() == key) return true;
            return false;
        case Kind::Text: return s_->find(key) != std::string::npos;
        default: throw TypeError(std::string("argument of type '") + type_name() + "' is not iterable");
    }
}

std::size_t Value::size() const {
    switch (kind_) {
        case Kind::Map: return map_->size();
        case Kind::List:
        case Kind::Tuple:
        case Kind::Set: return list_->size();
        // Counts bytes, not characters: é takes 2 in UTF-8.
        case Kind::Text: return s_->size();
        default: throw TypeError(std::string("object of type '") + type_name() + "' has no len()");
    }
}

// A duplicate added to a set is dropped silently. Each addition to a set compares with the
// elements present, so a large set is built faster through Value::set.
void Value::append(Value v) {
    if (kind_ == Kind::List) {
        list_->push_back(std::move(v));
    } else if (kind_ == Kind::Set) {
        for (const auto& e : *list_)
            if (e == v) return;
        list_->push_back(std::move(v));
    } else {
        throw wrong_kind(*this, "list");
    }
}

Value Value::deep_copy() const {
    switch (kind_) {
        case Kind::List:
        case Kind::Tuple:
        case Kind::Set: {
            Value v = *this;
            // The copy still points at the original's list, so it needs its own before anything is
            // pushed; otherwise the loop would grow the list it is reading.
            v.list_ = std::make_shared<ValueList>();
            v.list_->reserve(list_->size());
            for (const auto& e : *list_) v.list_->push_back(e.deep_copy());
            return v;
        }
        case Kind::Map: {
            ValueMap m;
            for (const auto& [k, val] : *map_) m.set(k, val.deep_copy());
            return Value(std::move(m));
        }
        default: return *this;
    }
}

// Identity for containers, equality for the rest: two separate lists [1] are equal but not the
// same, and 1 and 1.0 are not the same because their kinds differ.
bool Value::same(const Value& other) const {
    if (kind_ != other.kind_) return false;
    if (kind_ == Kind::Map) return map_ == other.map_;
    if (is_sequence()) return list_ == other.list_;
    return *this == other;
}

bool Value::operator==(const Value& other) const {
    if (is_number() && other.is_number()) {
        // Two ints are compared as ints because doubles merge neighbours above 2^53:
        // 9007199254740993 would equal 9007199254740992.
        if (kind_ == Kind::Int && other.kind_ == Kind::Int) return i_ == other.i_;
        return as_float() == other.as_float();
    }
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::None: return true;
        case Kind::Bool: return b_ == other.b_;
        case Kind::Text: return *s_ == *other.s_;
        case Kind::List:
        case Kind::Tuple: return *list_ == *other.list_;
        // Order does not matter. With equal sizes and no duplicates on either side, finding each
        // element of one set in the other is enough.
        case Kind::Set: {
            if (list_->size() != other.list_->size()) return false;
            for (const auto& e : *list_) {
                bool found = false;
                for (const auto& o : *other.list_)
                    if (e == o) { found = true; break; }
                if (!found) return false;
            }
            return true;
        }
        case Kind::Map: {
            if (map_->size() != other.map_->size()) return false;
            for (const auto& [k, v] : *map_) {
                const Value* o = other.map_->find(k);
                if (!o || !(*o == v)) return false;
            }
            return true;
        }
        default: return false;
    }
}

// Values that compare equal must hash alike, or Value::set would keep both. Unequal values may
// collide, as a list and a tuple of the same elements do.
std::size_t Value::hash() const {
    switch (kind_) {
        case Kind::None: return 0x9e3779b9u;
        case Kind::Bool: return b_ ? 0x51ed27u : 0x2545f4u;
        // Hashed as a double because 1 equals 1.0; large neighbours that round to one double
        // merely collide.
        case Kind::Int: return std::hash<double>()(static_cast<double>(i_));
        case Kind::Float: return std::hash<double>()(d_);
        case Kind::Text: return std::hash<std::string>()(*s_);
        case Kind::List:
        case Kind::Tuple: {
            std::size_t h = 17;
            for (const auto& e : *list_) h = h * 31 + e.hash();
            return h;
        }
        case Kind::Set: {
            std::size_t h = 0;
            // XOR gives the same result in any order, as set equality ignores order.
            for (const auto& e : *list_) h ^= e.hash();
            return h;
        }
        // Equal maps have equal sizes, so the rule holds; different maps of one size collide, and
        // equality then decides.
        case Kind::Map: return map_->size();
    }
    return 0;
}

std::string Value::repr() const {
    switch (kind_) {
        case Kind::None: return "None";
        case Kind::Bool: return format_bool(b_);
        case Kind::Int: return format_int(i_);
        case Kind::Float: return format_float(d_);
        case Kind::Text: return repr_text(*s_);
        case Kind::List:
        case Kind::Tuple:
        case Kind::Set: {
            // An empty pair of braces would read as an empty map.
            if (kind_ == Kind::Set && list_->empty()) return "set()";
            std::string open = kind_ == Kind::List ? "[" : kind_ == Kind::Tuple ? "(" : "{";
            std::string close = kind_ == Kind::List ? "]" : kind_ == Kind::Tuple ? ")" : "}";
            std::string out = open;
            for (std::size_t i = 0; i < list_->size(); ++i) {
                if (i) out += ", ";
                out += (*list_)[i].repr();
            }
            // In Python's notation (1) is just a number; the comma makes it a tuple: (1,).
            if (kind_ == Kind::Tuple && list_->size() == 1) out += ",";
            return out + close;
        }
        case Kind::Map: {
            std::string out = "{";
            bool first = true;
            for (const auto& [k, v] : *map_) {
                if (!first) out += ", ";
                first = false;
                out += repr_text(k) + ": " + v.repr();
            }
            return out + "}";
        }
    }
    return "";
}

// Only a text on its own is given bare; inside a container it still goes through repr_text().
std::string Value::str() const { return kind_ == Kind::Text ? *s_ : repr(); }

void require_hashable(const Value& v) {
    if (v.is_list() || v.is_map() || v.is_set()) throw TypeError(std::string("unhashable type: '") + v.type_name() + "'");
    // A tuple is only as hashable as its elements: (1, [2]) is refused, and the message names
    // list.
    if (v.is_tuple())
        for (const Value& e : v.as_list()) require_hashable(e);
}

}  // namespace vexmoro
