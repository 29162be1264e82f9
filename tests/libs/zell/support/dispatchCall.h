// Calls a compiled function through its dispatch thunk as the dynamic call
// sequence does: six register words the thunk ignores, then the result area,
// `this`, the VM, the argument count and one dynamic value per argument (up
// to eight here) on the stack.
#pragma once

#include <cstdint>
#include <vector>

#include "zell/runtime/zellValue.h"

using DispatchThunk = ZellRawValue* (*)(long, long, long, long, long, long, ZellRawValue* area, void* self,
                                        ZellVM* vm, long count, ZellRawValue a0, ZellRawValue a1, ZellRawValue a2,
                                        ZellRawValue a3, ZellRawValue a4, ZellRawValue a5, ZellRawValue a6,
                                        ZellRawValue a7);

// The result; *areaReturned tells whether the thunk returned its area's address.
inline ZellRawValue dispatch_call(uint32_t thunk, ZellVM* vm, const std::vector<ZellRawValue>& args,
                                  bool* areaReturned = nullptr) {
  ZellRawValue a[8];
  for (size_t i = 0; i < 8; i++) a[i] = i < args.size() ? args[i] : ZellRawValue{ZT_NULL, 0};
  ZellRawValue area{0xDEAD, 0xBEEF};
  auto f = reinterpret_cast<DispatchThunk>(uintptr_t(thunk));
  ZellRawValue* back = f(0, 0, 0, 0, 0, 0, &area, nullptr, vm, long(args.size()), a[0], a[1], a[2], a[3], a[4], a[5],
                         a[6], a[7]);
  if (areaReturned) *areaReturned = back == &area;
  return area;
}
