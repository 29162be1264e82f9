// The methods of the built-in class "array" called as compiled code calls
// them: each receives a reference to its array and to a counted argument and
// drops both; a dynamic argument is kept or released; `remove` writes its
// result into the caller's area.
#include <gtest/gtest.h>

#include <cstring>

#include "zell/runtime/zellArray.h"
#include "zell/runtime/zellString.h"
#include "zell/runtime/zellVM.h"
#include "zell/symbols.h"

namespace {

TEST(ZellArrayClass, MethodsOwnWhatTheyReceive) {
  ZellSymbols s([](int, const char*) {});
  // Names are matched by length and then bytes, so no terminator is relied on. A missing name
  // records a failure and yields null, which the ASSERT_TRUE below catches before anything is
  // called through it.
  auto code = [&](const char* name) -> void* {
    for (AstFunc* f : s.arrayClass->methods)
      if (f->name.length == int32_t(strlen(name)) && memcmp(f->name.chars, name, strlen(name)) == 0)
        return static_cast<AstExternCode*>(f->body)->code;
    ADD_FAILURE() << name;
    return nullptr;
  };
  auto len = reinterpret_cast<int32_t (*)(ZellArray*)>(code("len"));
  auto clear = reinterpret_cast<void (*)(ZellArray*)>(code("clear"));
  auto resize = reinterpret_cast<void (*)(ZellArray*, int32_t)>(code("resize"));
  auto append = reinterpret_cast<void (*)(ZellArray*, ZellRawValue)>(code("append"));
  auto extend = reinterpret_cast<void (*)(ZellArray*, ZellArray*)>(code("extend"));
  auto find = reinterpret_cast<int32_t (*)(ZellArray*, ZellRawValue)>(code("find"));
  auto remove = reinterpret_cast<void (*)(ZellRawValue*, ZellArray*, int32_t)>(code("remove"));
  ASSERT_TRUE(len && clear && resize && append && extend && find && remove);

  ZellVM* vm = ZellVM::create(nullptr);
  ZellArray* a = vm->newArray(0);  // ours
  ZellString* text = vm->newString("text", -1);  // ours
  // Adds the reference that the callee will drop, so the test's own reference survives each call.
  auto handed = [](auto* o) {
    o->addRef();
    return o;
  };
  const ZellRawValue five{ZT_INT, 5};
  append(handed(a), five);
  // The reference handed over becomes the element's, taking the string's count from 1 to 2.
  append(handed(a), {ZT_STRING, pack_ptr32(handed(text))});
  EXPECT_EQ(len(handed(a)), 2);
  EXPECT_EQ(find(handed(a), {ZT_STRING, pack_ptr32(handed(text))}), 1);
  EXPECT_EQ(text->refCount, 2) << "ours and the element's";
  // The array is both receiver and argument, so two references are handed over, and its two
  // elements become four.
  extend(handed(a), handed(a));
  EXPECT_EQ(len(handed(a)), 4);
  ZellRawValue out{};
  remove(&out, handed(a), 0);
  EXPECT_EQ(out.tag, uint32_t(ZT_INT));
  EXPECT_EQ(out.payload, 5u);
  // Three elements are left, so index 9 is outside, and the int still in `out` must be overwritten
  // with null.
  remove(&out, handed(a), 9);
  EXPECT_EQ(out.tag, uint32_t(ZT_NULL)) << "an index outside gives null";
  remove(&out, handed(a), 0);
  EXPECT_EQ(out.payload, pack_ptr32(text)) << "the caller owns the removed value";
  // The array's reference moved into `out`, so it has to be released here for the string's count
  // to end at 1.
  ZellDynamic::releaseRaw(out.tag, out.payload);
  // Two elements remain: resize drops one and clear the other, along with any string reference
  // they hold.
  resize(handed(a), 1);
  EXPECT_EQ(a->num, 1);
  clear(handed(a));
  EXPECT_EQ(a->num, 0);
  EXPECT_EQ(a->refCount, 1) << "every method dropped the reference it received";
  EXPECT_EQ(text->refCount, 1);
  // The last references go before the VM is destroyed, so the empty string table shows that
  // nothing leaked.
  text->delRef();
  a->delRef();
  EXPECT_TRUE(vm->strings.empty());
  vm->destroy();
}

}  // namespace
