// Array serialisation: a 4-byte count, then the elements in index order.
//
// Elements use `serialize_elem`/`deserialize_elem`; the defaults copy trivially
// copyable values as raw bytes and String as length + characters. Records with
// their own encoding (their own field order, ids remapped on load) declare
// overloads next to their type, found by argument-dependent lookup; this holds
// for trivially copyable records too. Only elements whose chosen encoding is the
// raw default travel as one block copy for the whole array.
// Counts come from files: a negative count or one larger than the bytes left in
// the stream is a stream error, never a fatal error or a huge allocation.
#pragma once

#include <utility>

#include "cont/qy_dynArray.h"
#include "cont/qy_staticArray.h"
#include "misc/qy_streams.h"

// The result of the raw default encodings, by which the array templates recognise them.
struct RawEncoding {};

template <class T>
  requires std::is_trivially_copyable_v<T>
RawEncoding serialize_elem(OutputStream& s, const T& v) {
  s.put(v);
  return {};
}
inline void serialize_elem(OutputStream& s, const String& v) { s.put(v); }

template <class T>
  requires std::is_trivially_copyable_v<T>
RawEncoding deserialize_elem(InputStream& s, T& v) {
  s.get(v);
  return {};
}
inline void deserialize_elem(InputStream& s, String& v) { s.get(v); }

// True when both directions of T use the raw default, so a whole array is one block.
template <class T>
constexpr bool raw_encoded =
    std::is_same_v<decltype(serialize_elem(std::declval<OutputStream&>(), std::declval<const T&>())), RawEncoding> &&
    std::is_same_v<decltype(deserialize_elem(std::declval<InputStream&>(), std::declval<T&>())), RawEncoding>;

// Smallest number of bytes one element can take in the stream.
template <class T>
constexpr int min_encoded_size() {
  if constexpr (raw_encoded<T>)
    return int(sizeof(T));
  else if constexpr (std::is_same_v<T, String>)
    return 4;
  else
    return 1;
}

// Reads a count and checks it against what the stream still holds.
template <class T>
int read_element_count(InputStream& s, int limit) {
  int n = 0;
  s.get(n);
  int pos = s.tell() - 4;
  if (n < 0) throw InputStream::Exception("negative element count", pos);
  if (n > limit) throw InputStream::Exception("element count too large", pos);
  if (int64_t(n) * min_encoded_size<T>() > s.bytesLeft())
    throw InputStream::Exception("element count exceeds the data in the file", pos);
  return n;
}

template <class T, class A>
void serialize(const DynArray<T, A>& a, OutputStream& s) {
  s.put(a.num);
  if constexpr (raw_encoded<T>) {
    if (a.num) s.write(a.data, int(sizeof(T)) * a.num);
  } else {
    for (const T& v : a) serialize_elem(s, v);
  }
}

template <class T, class A>
void deserialize(DynArray<T, A>& a, InputStream& s) {
  int n = read_element_count<T>(s, 0x7fffffff / int(sizeof(T)));
  a.resize(n);
  if constexpr (raw_encoded<T>) {
    if (n) s.read(a.data, int(sizeof(T)) * n);
  } else {
    for (T& v : a) deserialize_elem(s, v);
  }
}

template <class T, int N>
void deserialize(StaticArray<T, N>& a, InputStream& s) {
  int n = read_element_count<T>(s, N);
  a.resize(n);
  for (int i = 0; i < n; i++) deserialize_elem(s, a[i]);
}
