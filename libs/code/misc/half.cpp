#include "misc/qy_half.h"

#include <bit>

namespace {

constexpr uint32_t HALF_OVERFLOW = 0x477FF000;   // 65520: ties to 65536, past the largest half
constexpr uint32_t HALF_MIN_NORMAL = 0x38800000;  // 2^-14
constexpr uint32_t EXPONENT_REBIAS = (127 - 15) << 23;

// Subnormal halves count units of 2^-24; values below 2^-25 round to zero.
uint32_t subnormal_half(uint32_t a) {
  int exponent = int(a >> 23);
  if (exponent < 102) return 0;
  uint32_t mantissa = (a & 0x7FFFFF) | 0x800000;
  int shift = 126 - exponent;
  uint32_t r = mantissa >> shift;
  uint32_t rest = mantissa & ((1u << shift) - 1);
  uint32_t half = 1u << (shift - 1);
  if (rest > half || (rest == half && (r & 1))) r++;
  return r;
}

}  // namespace

uint16_t float_to_half(float f) {
  uint32_t u = std::bit_cast<uint32_t>(f);
  uint32_t sign = (u >> 16) & 0x8000;
  uint32_t a = u & 0x7FFFFFFF;
  if (a > 0x7F800000) return uint16_t(sign | 0x7E00);
  if (a >= HALF_OVERFLOW) return uint16_t(sign | 0x7BFF);
  if (a < HALF_MIN_NORMAL) return uint16_t(sign | subnormal_half(a));
  uint32_t m = a - EXPONENT_REBIAS;
  m += 0xFFF + ((m >> 13) & 1);  // ties to even; a carry moves into the exponent
  return uint16_t(sign | (m >> 13));
}
