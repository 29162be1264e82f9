/*
 * Turns a semantic string into a usage and index, and maps such a pair to a fixed varying
 * location. Both functions search constant tables and keep no state, so equal semantics get equal
 * locations in either shader stage. Unknown names and pairs outside the table give -1.
 */
#include "semantics.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "d3d9_types.h"

namespace {

struct UsageName {
  const char* name;
  int usage;
};

const UsageName usage_names[] = {
    {"POSITION", D3DDECLUSAGE_POSITION},   {"SV_POSITION", D3DDECLUSAGE_POSITION},
    {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT}, {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES},
    {"NORMAL", D3DDECLUSAGE_NORMAL},       {"PSIZE", D3DDECLUSAGE_PSIZE},
    {"TEXCOORD", D3DDECLUSAGE_TEXCOORD},   {"TANGENT", D3DDECLUSAGE_TANGENT},
    {"BINORMAL", D3DDECLUSAGE_BINORMAL},   {"TESSFACTOR", D3DDECLUSAGE_TESSFACTOR},
    {"POSITIONT", D3DDECLUSAGE_POSITIONT}, {"COLOR", D3DDECLUSAGE_COLOR},
    {"SV_TARGET", D3DDECLUSAGE_COLOR},     {"FOG", D3DDECLUSAGE_FOG},
    {"DEPTH", D3DDECLUSAGE_DEPTH},         {"SV_DEPTH", D3DDECLUSAGE_DEPTH},
    {"SAMPLE", D3DDECLUSAGE_SAMPLE},
};

// First location of each usage among the varyings, and how many indices it has.
struct VaryingRange {
  int usage, first, count;
};

// The ranges fill locations 0 to 31. POSITION starts at 26, FOG's place, because its index 0 is
// turned away before the lookup; POSITION1 therefore lands on 27.
const VaryingRange varying_ranges[] = {
    {D3DDECLUSAGE_TEXCOORD, 0, 16}, {D3DDECLUSAGE_COLOR, 16, 4},    {D3DDECLUSAGE_NORMAL, 20, 2},
    {D3DDECLUSAGE_TANGENT, 22, 2},  {D3DDECLUSAGE_BINORMAL, 24, 2}, {D3DDECLUSAGE_FOG, 26, 1},
    {D3DDECLUSAGE_POSITION, 26, 4},  // POSITION1..3; POSITION0 is the clip position
    {D3DDECLUSAGE_BLENDWEIGHT, 30, 1}, {D3DDECLUSAGE_DEPTH, 31, 1},
};

}  // namespace

Semantic parse_semantic(const char* name) {
  char upper[32];
  int n = 0;
  // Stops at 31 characters to leave room for the NUL. The rest of a longer name then counts as
  // digits and is refused below.
  while (name[n] && n < 31 && !isdigit(static_cast<unsigned char>(name[n]))) {
    upper[n] = char(toupper(static_cast<unsigned char>(name[n])));
    ++n;
  }
  upper[n] = 0;
  const char* digits = name + n;
  // A missing index means 0, so "COLOR" equals "COLOR0", while "TexCoord3" gives TEXCOORD and 3.
  int index = *digits ? atoi(digits) : 0;
  for (const char* d = digits; *d; ++d)
    if (!isdigit(static_cast<unsigned char>(*d))) return {-1, 0};
  for (const UsageName& u : usage_names)
    if (strcmp(u.name, upper) == 0) return {u.usage, index};
  return {-1, 0};
}

int varying_location(Semantic s) {
  // Without this test POSITION0 would be given 26 and collide with FOG.
  if (s.usage == D3DDECLUSAGE_POSITION && s.index == 0) return -1;
  for (const VaryingRange& r : varying_ranges)
    if (r.usage == s.usage && s.index >= 0 && s.index < r.count) return r.first + s.index;
  return -1;
}
