// A script VM with helpers to evaluate expressions and to compare saved bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "misc/qy_memStreams.h"
#include "sqbind_fixture.h"
#include "sqio.h"

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(const MemOutputStream& out) { return Bytes(out.bytes.data, out.bytes.data + out.bytes.size()); }

struct BadInput {
  const char* name;
  Bytes bytes;
  const char* message;
  int position;
};

class SqioTest : public SqbindTest {
 protected:
  // The value of a script expression, evaluated with the root table as `this`.
  sqbind::SqObject eval(const std::string& expr) {
    SQInteger top = sq_gettop(vm);
    std::string src = "return (" + expr + ");";
    EXPECT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm, src.c_str(), SQInteger(src.size()), "eval", SQTrue))) << expr;
    sq_pushroottable(vm);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQTrue, SQTrue))) << expr;
    sqbind::SqObject r(vm, -1);
    sq_settop(vm, top);
    return r;
  }

  // Runs `src` with errors raised into the log; the stack is left as it was.
  bool run(const std::string& src) {
    SQInteger top = sq_gettop(vm);
    bool ok = sqbind::compile_buffer(vm, src.c_str(), int(src.size()), "run");
    if (ok) {
      sq_pushroottable(vm);
      ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
    }
    sq_settop(vm, top);
    return ok;
  }

  Bytes savePlain(const sqbind::SqObject& v) {
    MemOutputStream out;
    save_data(v, out);
    return bytes_of(out);
  }

  sqbind::SqObject loadPlain(const Bytes& b) {
    MemInputStream in(b.data(), int(b.size()));
    sqbind::SqObject r = load_data(in, vm);
    EXPECT_EQ(in.bytesLeft(), 0);
    return r;
  }

  // Runs `f`, expecting the stream exception E with `message` at `position`,
  // and the VM's stack as it was.
  template <class E, class F>
  void expectThrow(F f, const std::string& message, int position) {
    SQInteger top = sq_gettop(vm);
    try {
      f();
      ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const E& e) {
      EXPECT_EQ(std::string(e.message), message);
      EXPECT_EQ(e.position, position) << message;
    }
    EXPECT_EQ(sq_gettop(vm), top) << message;
  }
};
