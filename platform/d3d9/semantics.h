// Direct3D 9 semantics ("TEXCOORD3", "COLOR", "SV_Position") as declaration
// usage and index, and the GL varying location both shader stages agree on.
#pragma once

#include <cstdint>

struct Semantic {
  int usage;  // D3DDECLUSAGE; -1 when the name is unknown
  int index;
};

Semantic parse_semantic(const char* name);

// Location of a vertex output / pixel input, or -1 when it cannot be one.
int varying_location(Semantic s);
