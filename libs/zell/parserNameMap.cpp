/*
 * Hashes a name's bytes by length, so no NUL is needed.
 */
#include "zell/parserNameMap.h"

#include <murmurhash.h>

uint32_t zell_name_hash(const char* chars, int32_t length) {
  uint32_t h[1];
  lmmh_x86_32(chars, unsigned(length), 42, h);
  return h[0];
}
