// The deep copy of a world-script value into generator parameters. Script
// values are outside input: nesting (a table that holds itself included) is
// refused past a fixed depth instead of recursing without end.
#include <cstring>

#include "genParam.h"
#include "generatorTasks.h"
#include "misc/qy_fatal.h"
#include "squirrel/sqbind_convert.h"
#include "squirrel/sqbind_vec4f.h"
#include "zell/ptr32.h"

namespace {

// The root value is converted at depth 0, so a value at depth 64 is still accepted. An array there
// may be empty, but any item in it would sit at depth 65 and be refused.
constexpr int MAX_PARAM_DEPTH = 64;

void convert_top(SQVM* vm, GenParam* out, int depth);

void set_block(GenParam* out, uint32_t tag, void* block) {
  out->tag = tag;
  out->payload = pack_ptr32(block);
}

void convert_array(SQVM* vm, GenParam* out, int depth) {
  const int32_t n = int32_t(sq_getsize(vm, -1));
  // The block is attached to `out` before its items are converted, so a throw halfway leaves it
  // reachable from the root for the caller's release.
  set_block(out, GP_ARRAY, gen_param_block(n, sizeof(GenParam)));
  for (int32_t i = 0; i < n; i++) {
    sq_pushinteger(vm, i);
    // sq_get replaces the pushed index with the item, so one pop per round brings the array back
    // to the top.
    if (SQ_FAILED(sq_get(vm, -2))) throw sqbind::SquirrelError(vm);
    convert_top(vm, &out->items()[i], depth + 1);
    sq_pop(vm, 1);
  }
}

void convert_table(SQVM* vm, GenParam* out, int depth) {
  const int32_t n = int32_t(sq_getsize(vm, -1));
  // Keys and values lie flat in one block: entry 3 has its key in item 6 and its value in item 7.
  set_block(out, GP_TABLE, gen_param_block(n, 2 * sizeof(GenParam)));
  int32_t i = 0;
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    ASSERT(i<n);
    GenParam* pair = &out->items()[2 * i];
    // The stack now holds table, iterator, key, value. convert_top reads only the top slot, so the
    // key is copied there first.
    sq_push(vm, -2);
    convert_top(vm, &pair[0], depth + 1);
    sq_pop(vm, 1);
    convert_top(vm, &pair[1], depth + 1);
    // Drops value and key but keeps the iterator, which the next sq_next needs.
    sq_pop(vm, 2);
    i++;
  }
  sq_pop(vm, 1);
  ASSERT(i==n);
}

void convert_top(SQVM* vm, GenParam* out, int depth) {
  if (depth > MAX_PARAM_DEPTH) throw sqbind::SquirrelError("parameter nesting too deep");
  switch (sq_gettype(vm, -1)) {
    case OT_NULL: *out = {GP_NULL, 0}; return;
    case OT_BOOL: {
      SQBool b = SQFalse;
      sq_getbool(vm, -1, &b);
      *out = {GP_BOOL, b ? 1u : 0u};
      return;
    }
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(vm, -1, &i);
      *out = {GP_INT, uint32_t(i)};
      return;
    }
    case OT_FLOAT: {
      SQFloat f = 0;
      sq_getfloat(vm, -1, &f);
      out->tag = GP_FLOAT;
      // Keeps the bit pattern, not the number: 1.0f is stored as 0x3F800000.
      memcpy(&out->payload, &f, 4);
      return;
    }
    case OT_STRING: {
      const SQChar* s = nullptr;
      sq_getstring(vm, -1, &s);
      const int32_t len = int32_t(strlen(s));
      // The length comes first, without the terminator, and the characters start at offset 4:
      // "abc" stores 3 and then its letters.
      void* block = gen_param_block(len + 1, 1);
      memcpy(block, &len, 4);
      memcpy(static_cast<char*>(block) + 4, s, size_t(len));
      return set_block(out, GP_STRING, block);
    }
    case OT_ARRAY: return convert_array(vm, out, depth);
    case OT_TABLE: return convert_table(vm, out, depth);
    default: {
      const SqVec4f* v = sqbind::getInstStrict<SqVec4f>(vm, sq_gettop(vm));
      void* block = dlmalloc(16);
      ASSERT(block);
      memcpy(block, &v->v, 16);
      return set_block(out, GP_VEC4, block);
    }
  }
}

}  // namespace

void gen_param_from_script(const sqbind::SqObject& value, GenParam* out) {
  SQVM* vm = value.vm;
  if (!vm) {
    *out = {GP_NULL, 0};
    return;
  }
  // A throw can come from several levels down with keys and iterators still pushed, so both exits
  // return to this height.
  const SQInteger top = sq_gettop(vm);
  sqbind::push_deref(vm, value);
  try {
    convert_top(vm, out, 0);
  } catch (const sqbind::SquirrelError&) {
    // An error's text is held by the VM's registry, not by its stack.
    sq_settop(vm, top);
    throw;
  }
  sq_settop(vm, top);
}
