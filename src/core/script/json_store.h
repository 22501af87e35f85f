#pragma once

#include <string>

#include "core/script/json_arena.h"
#include "core/script/json_value.h"

namespace quillet {

// What a JsonObject's engine holds: the root value. Copies of an object share
// one store; Parse gives the object a new one. A parsed root lives in the
// arena and views the parsed text, so both are declared before it (and go
// after it).
struct JsonStore {
  JsonStore() = default;
  JsonStore(const JsonStore&) = delete;
  JsonStore& operator=(const JsonStore&) = delete;
  // A parsed tree that no path has reached since is all arena: it goes with
  // the arena, unvisited. Paths are how edits (and member indexes of large
  // objects) hang heap memory into it.
  ~JsonStore() {
    if (!pathsUsed) root.Abandon();
  }

  json::Arena arena;
  std::string text;
  json::Value root = json::Value::NewObject();
  bool pathsUsed = false;
};

}  // namespace quillet
