/*
 * Wraps an EnvironmentBackend so that each call loads a scope's whole list of name/value entries,
 * reads or changes it in memory, and saves the whole list back. Nothing is cached between calls,
 * so two stores over one backend see each other's writes. Names are compared through TextUpper on
 * both sides. ValueFromListing reads a value back out of the "NAME=VALUE" text that List produces.
 */
#include "core/javaenv/environment_store.h"

#include <algorithm>

namespace quillet {
namespace {

bool SameName(const Text& a, const Text& b) { return TextUpper(a) == TextUpper(b); }

std::vector<EnvironmentEntry>::iterator FindEntry(std::vector<EnvironmentEntry>& entries,
                                                  const Text& name) {
  return std::find_if(entries.begin(), entries.end(),
                      [&](const EnvironmentEntry& e) { return SameName(e.name, name); });
}

}  // namespace

Text EnvironmentStore::Read(const Text& name, EnvironmentScope scope) {
  if (auto entries = backend_->Load(scope)) {
    auto it = FindEntry(*entries, name);
    // An entry that exists but holds an empty value counts as missing, so the lookup falls through
    // to the process variable of the same name.
    if (it != entries->end() && !it->value.empty()) return it->value;
  }
  return backend_->ProcessVariable(name);
}

bool EnvironmentStore::Write(const Text& name, const Text& value, EnvironmentScope scope) {
  if (name.empty()) return false;
  auto entries = backend_->Load(scope);
  if (!entries) return false;
  auto it = FindEntry(*entries, name);
  if (it != entries->end()) {
    it->value = value;
  } else {
    entries->push_back({name, value});
  }
  return backend_->Save(scope, *entries);
}

bool EnvironmentStore::Remove(const Text& name, EnvironmentScope scope) {
  auto entries = backend_->Load(scope);
  if (!entries) return false;
  auto it = FindEntry(*entries, name);
  if (it == entries->end()) return false;
  // A store without a Path of its own gives the reference to the sessions'
  // PATH in its place; there is nothing to remove then.
  if (SameName(it->name, "Path") && TextUpper(it->value) == "%PATH%") return false;
  entries->erase(it);
  return backend_->Save(scope, *entries);
}

long EnvironmentStore::Count(EnvironmentScope scope) {
  auto entries = backend_->Load(scope);
  // A scope that cannot be loaded gives -1, which keeps it apart from an empty scope, which gives
  // 0.
  return entries ? static_cast<long>(entries->size()) : -1;
}

long EnvironmentStore::List(std::vector<Text>& out, EnvironmentScope scope) {
  auto entries = backend_->Load(scope);
  if (!entries) return -1;
  for (const EnvironmentEntry& e : *entries) {
    out.push_back(e.name + "=" + e.value);
    pump_->PumpPending();
  }
  // out is not cleared first, so the count includes whatever the caller had already put in it.
  return static_cast<long>(out.size());
}

long EnvironmentStore::Arguments(std::vector<Text>& out) {
  out = backend_->Arguments();
  return static_cast<long>(out.size());
}

Text EnvironmentStore::CurrentDirectory() { return backend_->CurrentDirectory(); }

Text EnvironmentStore::ModuleFile(bool withPath) {
  Text path = backend_->ModuleFile();
  if (withPath) return path;
  const auto slash = path.rfind('/');
  // Only '/' separates folders here: "/opt/q/quillet" gives "quillet", and a path with no slash is
  // returned whole.
  return slash == Text::npos ? path : path.substr(slash + 1);
}

Text EnvironmentStore::CommandInterpreter() { return backend_->CommandInterpreter(); }

bool EnvironmentStore::Backup(EnvironmentScope scope) { return backend_->Backup(scope); }

bool EnvironmentStore::Restore(EnvironmentScope scope) { return backend_->Restore(scope); }

Text ValueFromListing(const std::vector<Text>& entries, const Text& name) {
  for (const Text& entry : entries) {
    const auto equals = entry.find('=');
    // The name is everything before the first '=', so in "A=b=c" the name is A and the value is
    // b=c; an entry with no '=' never matches.
    if (equals != Text::npos && SameName(entry.substr(0, equals), name)) {
      return entry.substr(equals + 1);
    }
  }
  return {};
}

}  // namespace quillet
