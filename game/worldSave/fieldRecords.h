// How one field of a component record is written and read, by its type.
// Numbers, colours and vectors are their bytes; bools one byte; ids go
// through the load's id remap; the rest have records of their own.
#pragma once

#include <type_traits>

#include "entityIdRemap.h"
#include "gen/gameobjFieldTypes.h"
#include "misc/qy_streams.h"

// A field whose record is its in-memory bytes: numbers, colours, vectors.
template <class T>
concept RawField = (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) || std::is_same_v<T, D3dColor> ||
                   std::is_same_v<T, __m128>;
static_assert(sizeof(D3dColor) == 4 && std::is_trivially_copyable_v<D3dColor>);

template <RawField T>
void save_field(const T& v, OutputStream& out) {
  out.put(v);
}
template <RawField T>
void load_field(T& v, InputStream& in) {
  in.get(v);
}

void save_field(const bool& v, OutputStream& out);
// Any byte but 0 reads as true: a damaged byte never makes an invalid bool.
void load_field(bool& v, InputStream& in);
void save_field(const GameObjId& id, OutputStream& out);
void load_field(GameObjId& id, InputStream& in);
void save_field(const String& s, OutputStream& out);
void load_field(String& s, InputStream& in);
void save_field(const IdList& ids, OutputStream& out);
void load_field(IdList& ids, InputStream& in);
void save_field(const PercEvents& events, OutputStream& out);
void load_field(PercEvents& events, InputStream& in);
void save_field(const ScriptSlot& v, OutputStream& out);
void load_field(ScriptSlot& v, InputStream& in);
void save_field(DebugStuffData* const& data, OutputStream& out);
void load_field(DebugStuffData*& data, InputStream& in);
void save_field(SoundProxy* const& proxy, OutputStream& out);
void load_field(SoundProxy*& proxy, InputStream& in);
void save_field(BaseBehavior* const& root, OutputStream& out);
void load_field(BaseBehavior*& root, InputStream& in);
