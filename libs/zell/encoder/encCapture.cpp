// Captures: puts recorded instead of encoded, replayed later in their order.
// Only one capture is active; beginning another remembers the active one in
// the new record's link and ending it makes that one active again. Records and
// their buffers stay allocated for reuse until the state is freed.
#include <cstring>

#include "zell/encoder/encState.h"

namespace {

constexpr int32_t CAPTURE_INACTIVE = -2;

int capture_count(const dasm_State* D) { return int(D->captureSize / sizeof(dasm_Capture)); }

void grow_captures(dasm_State* D, int c) {
  int old = capture_count(D);
  if (c < old) return;
  D->captures = static_cast<dasm_Capture*>(enc_grow(D->captures, &D->captureSize, sizeof(dasm_Capture) * (size_t(c) + 1)));
  for (int i = old; i < capture_count(D); i++) D->captures[i] = dasm_Capture{nullptr, 0, 0, CAPTURE_INACTIVE};
}

}  // namespace

int dasm_begincapture(dasm_State* D, int c) {
  if (c < 0) return D->status = DASM_S_CAPTURE;
  grow_captures(D, c);
  dasm_Capture& rec = D->captures[c];
  if (rec.link != CAPTURE_INACTIVE) return D->status = DASM_S_CAPTURE | c;
  rec.link = D->activeCapture;
  rec.num = 0;
  D->activeCapture = c;
  return DASM_S_OK;
}

int dasm_endcapture(dasm_State* D) {
  if (D->activeCapture < 0) return D->status = DASM_S_CAPTURE;
  dasm_Capture& rec = D->captures[D->activeCapture];
  D->activeCapture = rec.link;
  rec.link = CAPTURE_INACTIVE;
  return DASM_S_OK;
}

int dasm_replaycapture(dasm_State* D, int c) {
  if (c < 0 || c >= capture_count(D)) return DASM_S_CAPTURE;
  const dasm_Capture& rec = D->captures[c];
  if (rec.link != CAPTURE_INACTIVE) return DASM_S_CAPTURE | c;
  // Replaying into the active capture appends the words as they are; the
  // replayed puts are then performed when that capture is replayed.
  const uint32_t* w = rec.buf;
  const uint32_t* end = rec.buf + rec.num;
  while (w < end) {
    int n = int(*w);
    dasm_vput(D, n, reinterpret_cast<const int32_t*>(w + 1));
    w += n + 1;
  }
  return DASM_S_OK;
}

const dasm_Capture* dasm_captures(const dasm_State* D, int* num) {
  *num = capture_count(D);
  return D->captures;
}
