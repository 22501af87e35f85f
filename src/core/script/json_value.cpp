#include "core/script/json_value.h"

#include <algorithm>
#include <cstdint>

namespace quillet::json {

namespace {

// Small objects are searched member by member; beyond this a hash index pays.
constexpr std::size_t kIndexThreshold = 64;

}  // namespace

long Object::IndexOf(std::string_view name) const {
  if (members_.size() < kIndexThreshold) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].name == name) return static_cast<long>(i);
    }
    return -1;
  }
  if (!index_) {
    index_ = std::make_unique<std::unordered_map<std::string_view, std::size_t>>();
    index_->reserve(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) index_->emplace(members_[i].name.view(), i);
  }
  const auto it = index_->find(name);
  return it == index_->end() ? -1 : static_cast<long>(it->second);
}

Value* Object::Find(std::string_view name) {
  const long i = IndexOf(name);
  return i < 0 ? nullptr : &members_[static_cast<std::size_t>(i)].value;
}

const Value* Object::Find(std::string_view name) const {
  const long i = IndexOf(name);
  return i < 0 ? nullptr : &members_[static_cast<std::size_t>(i)].value;
}

Value& Object::Emplace(std::string_view name) {
  if (Value* found = Find(name)) return *found;
  return Append(Name(name));
}

Value& Object::Append(Name name) {
  members_.push_back(Member{std::move(name), Value()});
  if (index_) index_->emplace(members_.back().name.view(), members_.size() - 1);
  return members_.back().value;
}

bool Object::Remove(std::string_view name) {
  const long i = IndexOf(name);
  if (i < 0) return false;
  members_.erase(members_.begin() + i);
  index_.reset();
  return true;
}

Value Value::Text(std::string_view text) {
  Value v(Kind::kText);
  v.u_.text = new std::string(text);
  return v;
}

Value Value::NewArray(Array elements) {
  Value v(Kind::kArray);
  v.u_.array = new Array(std::move(elements));
  return v;
}

Value Value::NewObject(Object body) {
  Value v(Kind::kObject);
  v.u_.object = new Object(std::move(body));
  return v;
}

// A copy owns all its memory, whatever the original borrowed.
Value::Value(const Value& other) : Value(other.kind()) {
  u_ = other.u_;
  switch (kind()) {
    case Kind::kText:
      u_.text = new std::string(other.AsText());
      break;
    case Kind::kArray:
      u_.array = new Array(*other.u_.array);
      break;
    case Kind::kObject:
      u_.object = new Object(*other.u_.object);
      break;
    default:
      break;
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

Value& Value::Replace(Value&& other) noexcept {
  if (this != &other) {
    // The source may live inside this value (a member replacing its parent):
    // take it out before releasing.
    Value taken(std::move(other));
    Release();
    TakeFrom(taken);
  }
  return *this;
}

void Value::Release() noexcept {
  // A borrowed body's memory belongs to the arena, but what edits hung into
  // it (heap slots, owned members, an index) is freed by its destructor.
  switch (kind()) {
    case Kind::kText:
      if (!Borrowed()) delete u_.text;
      break;
    case Kind::kArray:
      if (Borrowed()) {
        u_.array->~Array();
      } else {
        delete u_.array;
      }
      break;
    case Kind::kObject:
      if (Borrowed()) {
        u_.object->~Object();
      } else {
        delete u_.object;
      }
      break;
    default:
      break;
  }
  head_ = 0;
}

int Value::Depth() const {
  int deepest = 0;
  if (kind() == Kind::kArray) {
    for (const Value& v : *u_.array) deepest = std::max(deepest, v.Depth());
    return deepest + 1;
  }
  if (kind() == Kind::kObject) {
    for (const Member& m : u_.object->Members()) deepest = std::max(deepest, m.value.Depth());
    return deepest + 1;
  }
  return 0;
}

}  // namespace quillet::json
