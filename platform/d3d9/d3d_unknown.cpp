/*
 * Counts references, forwarding them to a container when one is set, and hands out serials from 1
 * upward.
 */
#include "d3d9.h"
#include "device_state.h"

ULONG IUnknown::AddRef() {
  if (container) return container->AddRef();
  return ++refCount;
}

ULONG IUnknown::Release() {
  if (container) return container->Release();
  ULONG n = --refCount;
  if (n == 0) delete this;
  return n;
}

unsigned next_serial() {
  static unsigned serial = 0;
  return ++serial;
}
