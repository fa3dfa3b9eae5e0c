#pragma once
// The decoded form of a JSON document: an object is a record keyed by text, an array a list
// indexed from 1, null no value (a member whose value is null is absent), a number a double.
// Every record and list has an identity that tells it apart from the others alive.
//
// The document is one flat run of 8-byte slots in document order: a record or a list is a header
// followed by its children, a text is a slot followed by its bytes, a number or a truth value is a
// slot. A decoded listing so costs a few times its body, not tens of times, and the walk that
// reads it goes forward through memory.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace drn::json {

class Value;
class Record;
class List;
// The root returned by decode() owns the whole document: every value, member and text lives in
// one run behind it, and the views and pointers inside the tree refer into it. Keep the root
// alive for as long as any inner value is used.
using ValuePtr = std::shared_ptr<const Value>;

// One value of a document: a view of its slot. Values are only ever read in place, inside their
// document.
class Value {
 public:
  bool isRecord() const;
  bool isList() const;
  bool isText() const;
  bool isNumber() const;
  bool isBool() const;
  // The value as that kind; empty when it is another kind.
  std::optional<double> number() const;
  std::optional<bool> boolean() const;
  std::optional<std::string_view> text() const;
  std::optional<Record> record() const;
  std::optional<List> list() const;
  // Follows a path of member names through records; null when any step is missing.
  const Value* path(std::initializer_list<const char*> keys) const;
  // The identity text of a record or list (its address); empty for other values.
  std::string identity() const;

 private:
  friend class Record;
  friend class List;
  friend class TapeBuilder;
  uint64_t bits_;
};

struct Member {
  std::string_view key;
  const Value* value;  // never null: a null member is left out
};

// The members of a record, in document order, each key at most once.
class Record {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Member;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Member;
    iterator() = default;
    Member operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    friend class Record;
    iterator(const Record* record, const Value* at);
    void settle();  // moves past members that are not live
    const Record* record_ = nullptr;
    const Value* at_ = nullptr;
    size_t mended_ = 0;  // the next entry of the record's mend list
  };

  iterator begin() const;
  iterator end() const;
  size_t size() const;
  bool empty() const { return size() == 0; }
  const Value* find(std::string_view key) const;

 private:
  friend class Value;
  friend class iterator;
  explicit Record(const Value* header) : header_(header) {}
  const Value* header_;
};

// The items of a list; an item that is null reads as a null pointer.
class List {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = const Value*;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = const Value*;
    iterator() = default;
    const Value* operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    friend class List;
    explicit iterator(const Value* at) : at_(at) {}
    const Value* at_ = nullptr;
  };

  // An empty list that belongs to no document.
  List() = default;
  iterator begin() const;
  iterator end() const;
  size_t size() const;
  bool empty() const { return size() == 0; }
  // Item k (1-based); null for a null item or one past the end. It walks from the first item:
  // a whole list is read with the iterators.
  const Value* at(size_t oneBased) const;

 private:
  friend class Value;
  explicit List(const Value* header) : header_(header) {}
  const Value* header_ = nullptr;
};

struct DecodeResult {
  ValuePtr value;     // null on error
  std::string error;  // what was wrong, when value is null
};

// Never throws. Refuses nesting deeper than `maxDepth` containers ("[[1]]" is 2 deep). The body
// is read where it stands when the string has room for the parser's padding past its end, and
// copied otherwise.
DecodeResult decode(const std::string& body, size_t maxDepth = 1024);
DecodeResult decode(std::string_view body, size_t maxDepth = 1024);
DecodeResult decode(const char* body, size_t maxDepth = 1024);

// A copy of `body` with room past its end for the parser's padding, which decode() then reads where
// it stands.
std::string paddedCopy(std::string_view body);

// A number as decimal text with up to 14 significant digits ("800", "0.1", "1e+20").
std::string numberText(double d);

}  // namespace drn::json
