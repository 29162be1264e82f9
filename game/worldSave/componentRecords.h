// The save record of every component type, the terrain block and the state's
// clock: `serialize` writes exactly the record, `deserialize` reads it into a
// default-constructed element.
#pragma once

#include "gen/gameobjWorldState.h"
#include "misc/qy_streams.h"

#define QY_RECORD_DECL_C(N, ...)                    \
  void serialize(const N& c, OutputStream& out); \
  void deserialize(N& c, InputStream& in);
QY_GAMEOBJ_COMPONENTS(QY_RECORD_DECL_C, QY_NOTHING_F, QY_NOTHING_E)
#undef QY_RECORD_DECL_C

void serialize(const StateInfo& info, OutputStream& out);
void deserialize(StateInfo& info, InputStream& in);
void serialize(const EarthseaData& data, OutputStream& out);
void deserialize(EarthseaData& data, InputStream& in);
void serialize(const Earthsea& block, OutputStream& out);
// The block must exist.
void deserialize(Earthsea& block, InputStream& in);
// Whether a load looks for tiles in a layer read from a file with AVX2; set
// from the processor, the tests run both ways.
extern bool terrain_tiles_use_avx2;
