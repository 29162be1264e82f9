// Pieces of the action and particle records shared by every action's reader and
// writer. Counts in saved games are outside input: they are bounded by the bytes
// left and by a nesting limit before anything is allocated for them.
#pragma once

#include "gen/gameobjFieldTypes.h"
#include "misc/qy_streams.h"

constexpr int kParticleRecordBytes = 40;
constexpr int kMaxIKNesting = 32;

[[noreturn]] void throw_ik_input(InputStream& in, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A count whose items take at least `bytesPerItem` bytes each; a negative or
// oversized count throws.
int read_ik_count(InputStream& in, int bytesPerItem);

void put_vec(OutputStream& out, __m128 v);
__m128 get_vec(InputStream& in);
void put_name(OutputStream& out, const char* className);
