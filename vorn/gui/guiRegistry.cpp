// The behaviour registry: a short list searched by name, in registration order.
#include <cstring>

#include "guiBehavior.h"

namespace {
struct Registered {
  const char* name;
  NewGuiEventHandler* handler;
};
DynArray<Registered> registry;
}  // namespace

void register_behavior(NewGuiEventHandler* handler, const char* name) {
  if (!get_behavior(name)) registry.push({name, handler});
}

NewGuiEventHandler* get_behavior(const char* name) {
  for (const Registered& r : registry)
    if (strcmp(r.name, name) == 0) return r.handler;
  return nullptr;
}

void clear_behaviors() { registry.clear(); }
