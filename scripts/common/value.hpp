#pragma once
// The project-wide dynamic value: configuration, JSON documents, event and trigger arguments.
// Containers are shared by reference (copying a Value shares its list or map, as a Python name
// would); deep_copy() makes an independent tree.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/errors.hpp"

namespace vexmoro {

class Value;

// Insertion-ordered map from text keys to values.
class ValueMap {
public:
    using Entry = std::pair<std::string, Value>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);

    bool contains(const std::string& key) const;
    // Throws KeyError(key) when missing.
    Value& at(const std::string& key);
    const Value& at(const std::string& key) const;
    // Returns nullptr when missing.
    Value* find(const std::string& key);
    const Value* find(const std::string& key) const;
    // Sets a member: an existing key keeps its place, a new one goes last.
    void set(const std::string& key, Value value);
    // Inserts none when missing, like a defaulting subscript.
    Value& operator[](const std::string& key);
    bool erase(const std::string& key);
    std::vector<std::string> keys() const;

    void clear();
    // Defined below Value: an entry's value must be a complete type where these are compiled.
    std::size_t size() const;
    bool empty() const;
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

private:
    std::ptrdiff_t index_of(const std::string& key) const;
    void append_entry(const std::string& key, Value value);
    std::vector<Entry> entries_;
    // Key -> place in entries_, kept once the map is large enough that scanning would cost more,
    // so reading a document stays linear in its size.
    std::unordered_map<std::string, std::size_t> index_;
};

using ValueList = std::vector<Value>;

class Value {
public:
    enum class Kind { None, Bool, Int, Float, Text, List, Tuple, Set, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : kind_(Kind::Bool), b_(b) {}
    Value(int i) : kind_(Kind::Int), i_(i) {}
    Value(long i) : kind_(Kind::Int), i_(i) {}
    Value(long long i) : kind_(Kind::Int), i_(i) {}
    Value(unsigned i) : kind_(Kind::Int), i_(i) {}
    Value(double d) : kind_(Kind::Float), d_(d) {}
    Value(float d) : kind_(Kind::Float), d_(d) {}
    Value(const char* s) : kind_(Kind::Text), s_(std::make_shared<std::string>(s)) {}
    Value(std::string s) : kind_(Kind::Text), s_(std::make_shared<std::string>(std::move(s))) {}
    Value(ValueMap m) : kind_(Kind::Map), map_(std::make_shared<ValueMap>(std::move(m))) {}

    static Value list(ValueList items = {});
    static Value tuple(ValueList items = {});
    // Duplicates (by ==) are dropped; the first occurrence keeps its place.
    static Value set(ValueList items = {});
    static Value map(ValueMap m = {});

    Kind kind() const { return kind_; }
    const char* type_name() const;  // Python's name: "NoneType", "bool", "int", "float", "str", ...
    bool is_none() const { return kind_ == Kind::None; }
    bool is_bool() const { return kind_ == Kind::Bool; }
    bool is_int() const { return kind_ == Kind::Int; }
    bool is_float() const { return kind_ == Kind::Float; }
    bool is_number() const { return kind_ == Kind::Int || kind_ == Kind::Float; }
    bool is_text() const { return kind_ == Kind::Text; }
    bool is_list() const { return kind_ == Kind::List; }
    bool is_tuple() const { return kind_ == Kind::Tuple; }
    bool is_set() const { return kind_ == Kind::Set; }
    bool is_sequence() const { return kind_ == Kind::List || kind_ == Kind::Tuple || kind_ == Kind::Set; }
    bool is_map() const { return kind_ == Kind::Map; }

    // Typed access; a wrong kind throws TypeError.
    bool as_bool() const;
    int64_t as_int() const;      // int only (a float is truncated toward zero, as int() would)
    double as_float() const;     // int or float
    const std::string& as_text() const;
    ValueList& as_list();        // list, tuple or set: their elements
    const ValueList& as_list() const;
    ValueMap& as_map();
    const ValueMap& as_map() const;

    // Python truthiness.
    bool truthy() const;

    // Map shortcuts (throw TypeError on non-maps, KeyError on missing keys).
    Value& operator[](const std::string& key) { return as_map().at(key); }
    const Value& operator[](const std::string& key) const { return as_map().at(key); }
    Value& operator[](std::size_t index) { return as_list().at(index); }
    const Value& operator[](std::size_t index) const { return as_list().at(index); }
    bool contains(const std::string& key) const;  // map key, or sequence element equal to the text
    std::size_t size() const;                      // elements, members or characters

    // Appends to a list, or adds to a set when absent.
    void append(Value v);

    Value deep_copy() const;
    // Same container object (reference identity), or equal scalars.
    bool same(const Value& other) const;

    // Python equality: ints and floats compare by value; a bool equals only a bool;
    // a tuple never equals a list; sets compare without order.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }
    std::size_t hash() const;

    // Python's repr() and str() of the value ("True", "2.0", "{'a': [1, 2]}", "set()").
    std::string repr() const;
    std::string str() const;

private:
    Kind kind_ = Kind::None;
    bool b_ = false;
    int64_t i_ = 0;
    double d_ = 0.0;
    std::shared_ptr<std::string> s_;
    std::shared_ptr<ValueList> list_;
    std::shared_ptr<ValueMap> map_;
};

inline std::size_t ValueMap::size() const { return entries_.size(); }
inline bool ValueMap::empty() const { return entries_.empty(); }
inline ValueMap::iterator ValueMap::begin() { return entries_.begin(); }
inline ValueMap::iterator ValueMap::end() { return entries_.end(); }
inline ValueMap::const_iterator ValueMap::begin() const { return entries_.begin(); }
inline ValueMap::const_iterator ValueMap::end() const { return entries_.end(); }

struct ValueHash {
    std::size_t operator()(const Value& v) const { return v.hash(); }
};

// Lists, maps and sets (also inside tuples) cannot be set elements or map keys: TypeError
// "unhashable type: '<type>'".
void require_hashable(const Value& v);

}  // namespace vexmoro
