#pragma once

// The value tree behind JsonObject. Texts are held as UTF-8 (with lone
// surrogates of \u escapes kept in the same three-byte form), member order is
// the order of creation, and "absent" stands for a script's undefined: an
// array hole, or a member that exists with no value.
//
// A parsed document lives in its store's arena: texts and names are slices of
// the document's text (or of unescaped copies in the arena), container bodies
// and their slots are carved from the arena. Such parts are "borrowed": they
// are never freed one by one. Everything made afterwards by edits, and every
// copy, owns its memory on the heap, so an edit never grows the arena and a
// copy never points into another document. Moving a borrowed value is only
// done inside its own document.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quillet::json {

// The tree never gets deeper than this, so that writing, copying and freeing it
// stay well inside the stack; parsing and every edit check it.
inline constexpr int kMaxDepth = 512;

enum class Kind : unsigned char { kAbsent, kNull, kBoolean, kNumber, kText, kArray, kObject };

// A run of elements like a vector, whose buffer is either its own (heap) or
// borrowed from a document's arena. A borrowed buffer moves to the heap the
// first time it has to grow.
template <typename T>
class Slots {
 public:
  using iterator = T*;
  using const_iterator = const T*;

  Slots() = default;
  // Takes over `size` elements constructed in arena memory at `data`.
  static Slots Borrowing(T* data, std::size_t size) {
    Slots s;
    s.data_ = data;
    s.size_ = s.capacity_ = size;
    return s;
  }
  Slots(const Slots& other) {
    reserve(other.size_);
    for (const T& e : other) new (data_ + size_++) T(e);
  }
  Slots(Slots&& other) noexcept { Swap(other); }
  Slots& operator=(Slots other) noexcept {
    Swap(other);
    return *this;
  }
  ~Slots() {
    clear();
    if (owns_) ::operator delete(data_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > capacity_) Regrow(n);
  }
  void push_back(T&& v) {
    if (size_ == capacity_) Regrow(NextCapacity());
    new (data_ + size_) T(std::move(v));
    ++size_;
  }
  T* insert(T* at, T&& v) {
    const std::size_t i = static_cast<std::size_t>(at - data_);
    push_back(T());
    for (std::size_t k = size_ - 1; k > i; --k) data_[k] = std::move(data_[k - 1]);
    data_[i] = std::move(v);
    return data_ + i;
  }
  T* erase(T* at) {
    const std::size_t i = static_cast<std::size_t>(at - data_);
    for (std::size_t k = i; k + 1 < size_; ++k) data_[k] = std::move(data_[k + 1]);
    data_[--size_].~T();
    return data_ + i;
  }
  // Grows with default elements (shrinking is never needed).
  void resize(std::size_t n) {
    reserve(n);
    while (size_ < n) new (data_ + size_++) T();
  }
  void clear() {
    for (T* at = data_ + size_; at != data_;) (--at)->~T();
    size_ = 0;
  }

 private:
  std::size_t NextCapacity() const { return capacity_ < 4 ? 4 : capacity_ * 2; }
  void Regrow(std::size_t n) {
    T* grown = static_cast<T*>(::operator new(n * sizeof(T)));
    for (std::size_t i = 0; i < size_; ++i) {
      new (grown + i) T(std::move(data_[i]));
      data_[i].~T();
    }
    if (owns_) ::operator delete(data_);
    data_ = grown;
    capacity_ = n;
    owns_ = true;
  }
  void Swap(Slots& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(owns_, other.owns_);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool owns_ = false;
};

class Value;
struct Member;
using Array = Slots<Value>;

// A member name: a slice of a document (borrowed) or a heap copy of its own.
class Name {
 public:
  Name() = default;
  explicit Name(std::string_view s) : size_(s.size()), owned_(true) {
    char* copy = new char[s.size()];
    s.copy(copy, s.size());
    chars_ = copy;
  }
  static Name Borrowing(std::string_view s) {
    Name n;
    n.chars_ = s.data();
    n.size_ = s.size();
    return n;
  }
  Name(const Name& other) : Name(other.view()) {}
  Name(Name&& other) noexcept : chars_(other.chars_), size_(other.size_), owned_(other.owned_) {
    other.owned_ = false;
  }
  Name& operator=(Name&& other) noexcept {
    if (this != &other) {
      Free();
      chars_ = other.chars_;
      size_ = other.size_;
      owned_ = other.owned_;
      other.owned_ = false;
    }
    return *this;
  }
  Name& operator=(const Name& other) { return *this = Name(other); }
  ~Name() { Free(); }

  std::string_view view() const { return {chars_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: names read as texts everywhere
  bool operator==(std::string_view s) const { return view() == s; }

 private:
  void Free() noexcept {
    if (owned_) delete[] chars_;
    owned_ = false;
  }

  const char* chars_ = "";
  std::size_t size_ : 63 = 0;
  std::size_t owned_ : 1 = false;
};

class Object {
 public:
  Object() = default;
  explicit Object(Slots<Member> members) : members_(std::move(members)) {}
  Object(const Object& other) : members_(other.members_) {}
  Object(Object&& other) noexcept = default;

  const Slots<Member>& Members() const { return members_; }
  Slots<Member>& Members() { return members_; }
  std::size_t Size() const;
  void Reserve(std::size_t count);

  // The member's value, or nullptr when there is no member of that name.
  Value* Find(std::string_view name);
  const Value* Find(std::string_view name) const;
  // The member of that name, appended (absent) when missing.
  Value& Emplace(std::string_view name);
  // Appends without looking for a member of the same name (the caller knows).
  Value& Append(Name name);
  bool Remove(std::string_view name);

 private:
  long IndexOf(std::string_view name) const;

  Slots<Member> members_;
  // Built on demand for large objects; dropped when members are removed. Its
  // keys view the names, whose characters never move.
  mutable std::unique_ptr<std::unordered_map<std::string_view, std::size_t>> index_;
};

class Value {
 public:
  Value() = default;
  static Value Null() { return Value(Kind::kNull); }
  static Value Boolean(bool b) {
    Value v(Kind::kBoolean);
    v.u_.boolean = b;
    return v;
  }
  static Value Number(double n) {
    Value v(Kind::kNumber);
    v.u_.number = n;
    return v;
  }
  static Value Text(std::string_view text);
  static Value NewArray(Array elements = {});
  static Value NewObject(Object body = {});
  // Parts of a document kept in its arena (see the top of this file).
  static Value BorrowedText(std::string_view text) {
    if (text.size() > UINT32_MAX) return Text(text);
    Value v(Kind::kText, true, static_cast<std::uint32_t>(text.size()));
    v.u_.chars = text.data();
    return v;
  }
  static Value BorrowedArray(Array* body) {
    Value v(Kind::kArray, true);
    v.u_.array = body;
    return v;
  }
  static Value BorrowedObject(Object* body) {
    Value v(Kind::kObject, true);
    v.u_.object = body;
    return v;
  }

  Value(const Value& other);
  Value(Value&& other) noexcept { TakeFrom(other); }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept {
    if (kind() < Kind::kText && this != &other) {  // nothing to free: filling a slot
      TakeFrom(other);
      return *this;
    }
    return Replace(std::move(other));
  }
  ~Value() {
    if (kind() >= Kind::kText) Release();
  }

  Kind kind() const { return static_cast<Kind>(head_ & 0xFF); }
  // Part of a parsed document's arena (see the top of this file).
  bool IsBorrowed() const { return Borrowed(); }
  bool IsAbsent() const { return kind() == Kind::kAbsent; }
  // Null or absent: what a script's "== null" finds.
  bool IsNullish() const { return kind() == Kind::kAbsent || kind() == Kind::kNull; }

  bool AsBoolean() const { return u_.boolean; }
  double AsNumber() const { return u_.number; }
  std::string_view AsText() const {
    return Borrowed() ? std::string_view(u_.chars, head_ >> 32) : std::string_view(*u_.text);
  }
  const Array& AsArray() const { return *u_.array; }
  Array& AsArray() { return *u_.array; }
  const Object& AsObject() const { return *u_.object; }
  Object& AsObject() { return *u_.object; }

  // Forgets a borrowed value without visiting it, for a document whose
  // every part is known to be arena memory.
  void Abandon() {
    if (Borrowed()) head_ = 0;
  }

  // Nesting depth: 0 for a scalar, 1 + the deepest element for a container.
  int Depth() const;

 private:
  // The head is written and read as one word: a value is often built and
  // moved right away, and a word read after smaller writes would stall.
  explicit Value(Kind kind, bool borrowed = false, std::uint32_t size = 0)
      : head_(static_cast<std::uint64_t>(kind) | (borrowed ? kBorrowedBit : 0) |
              (static_cast<std::uint64_t>(size) << 32)) {}
  bool Borrowed() const { return (head_ & kBorrowedBit) != 0; }
  // Takes other's payload as it is, leaving it absent.
  void TakeFrom(Value& other) noexcept {
    head_ = other.head_;
    u_ = other.u_;
    other.head_ = 0;
  }
  Value& Replace(Value&& other) noexcept;
  void Release() noexcept;

  static constexpr std::uint64_t kBorrowedBit = 0x100;
  // The kind (lowest byte), whether the payload is borrowed (kBorrowedBit)
  // and the length of a borrowed text (top 32 bits: a document's text is
  // split into texts of at most 4 GiB; longer ones are owned).
  std::uint64_t head_ = 0;
  union Payload {
    bool boolean;
    double number;
    std::string* text;
    const char* chars;
    Array* array;
    Object* object;
  } u_{};
};

struct Member {
  Name name;
  Value value;
};

// Defined here, where Member is complete.
inline std::size_t Object::Size() const { return members_.size(); }
inline void Object::Reserve(std::size_t count) { members_.reserve(count); }

}  // namespace quillet::json
