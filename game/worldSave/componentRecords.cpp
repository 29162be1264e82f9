// Component records from the component table: the saved fields in the byte
// order of their names, sorted when this file is compiled. Each record is
// written and read field by field without a call per field, and a run of fields
// that are plain bytes (numbers, colours, vectors, bools) is copied from an
// in-memory stream after one check of the bytes left.
#include "componentRecords.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>

#include "fieldRecords.h"

namespace {

// A component whose subsystem defines its record (the IK solver) writes and
// reads it itself.
template <class C>
concept OwnRecord = requires(const C& c, C& m, OutputStream& out, InputStream& in) {
  c.save(out);
  m.load(in);
};

template <auto Member>
struct SavedField {
  static constexpr auto member = Member;
  std::string_view name;
};

#define QY_FIELDS_LIST_C(N, ...) \
  struct N##Record {             \
    using Fields = N##Fields;    \
    static constexpr auto fields = std::tuple_cat(std::tuple<>()
#define QY_FIELDS_LIST_F(T, n, A, d, s, copy, acc) QY_FIELD_RECORD_##s(n)
#define QY_FIELD_RECORD_SAVED(n) , std::tuple(SavedField<&Fields::n>{#n})
#define QY_FIELD_RECORD_NOT_SAVED(n)
#define QY_FIELDS_LIST_E(N) \
  );                        \
  }                         \
  ;
QY_GAMEOBJ_COMPONENTS(QY_FIELDS_LIST_C, QY_FIELDS_LIST_F, QY_FIELDS_LIST_E)

// A field's bytes in a run: a RawField's own, a bool's one; 0 for a field with
// a record of its own, which ends a run.
template <class T>
constexpr int run_width() {
  if constexpr (std::is_same_v<T, bool>)
    return 1;
  else if constexpr (RawField<T>)
    return int(sizeof(T));
  else
    return 0;
}

// The saved fields of record R in record order.
template <class R>
struct Sorted {
  using Tuple = std::remove_const_t<decltype(R::fields)>;
  static constexpr size_t count = std::tuple_size_v<Tuple>;

  static constexpr std::array<size_t, count> order = [] {
    std::array<std::string_view, count> names =
        std::apply([](auto... f) { return std::array<std::string_view, count>{f.name...}; }, R::fields);
    std::array<size_t, count> o{};
    for (size_t i = 0; i < count; i++) o[i] = i;
    std::sort(o.begin(), o.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    return o;
  }();

  template <size_t I>
  static constexpr auto member = std::tuple_element_t<order[I], Tuple>::member;
  template <size_t I>
  using Type = std::remove_cvref_t<decltype(std::declval<typename R::Fields&>().*member<I>)>;

  static constexpr std::array<int, count> widths = []<size_t... I>(std::index_sequence<I...>) {
    return std::array<int, count>{run_width<Type<I>>()...};
  }(std::make_index_sequence<count>());

  // How many fields from I on form a run.
  static constexpr size_t run_length(size_t i) {
    size_t n = 0;
    while (i + n < count && widths[i + n]) n++;
    return n;
  }
  // The bytes of the n fields from I on.
  static constexpr int run_bytes(size_t i, size_t n) {
    int bytes = 0;
    for (size_t k = i; k < i + n; k++) bytes += widths[k];
    return bytes;
  }
};

void copy_field(bool& v, const uint8_t* p) { v = *p != 0; }  // as load_field: no invalid bool

template <class T>
void copy_field(T& v, const uint8_t* p) {
  memcpy(&v, p, sizeof(T));
}

template <class S, size_t I, class C, size_t... J>
void load_run(C& c, InputStream& in, std::index_sequence<J...>) {
  if (const uint8_t* p = in.take(S::run_bytes(I, sizeof...(J))))
    (copy_field(c.*S::template member<I + J>, p + S::run_bytes(I, J)), ...);
  else  // not in memory, or cut short: the failing field names the position
    (load_field(c.*S::template member<I + J>, in), ...);
}

template <class S, size_t I, class C>
void load_fields(C& c, InputStream& in) {
  if constexpr (I < S::count) {
    constexpr size_t n = S::run_length(I);
    if constexpr (n == 0) {
      load_field(c.*S::template member<I>, in);
      load_fields<S, I + 1>(c, in);
    } else {
      load_run<S, I>(c, in, std::make_index_sequence<n>());
      load_fields<S, I + n>(c, in);
    }
  }
}

template <class S, class C, size_t... I>
void save_fields(const C& c, OutputStream& out, std::index_sequence<I...>) {
  (save_field(c.*S::template member<I>, out), ...);
}

template <class C, class R>
void save_record(const C& c, OutputStream& out) {
  if constexpr (OwnRecord<C>)
    c.save(out);
  else
    save_fields<Sorted<R>>(c, out, std::make_index_sequence<Sorted<R>::count>());
}

template <class C, class R>
void load_record(C& c, InputStream& in) {
  if constexpr (OwnRecord<C>)
    c.load(in);
  else
    load_fields<Sorted<R>, 0>(c, in);
}

}  // namespace

#define QY_RECORD_DEF_C(N, ...)                                                        \
  void serialize(const N& c, OutputStream& out) { save_record<N, N##Record>(c, out); } \
  void deserialize(N& c, InputStream& in) { load_record<N, N##Record>(c, in); }
QY_GAMEOBJ_COMPONENTS(QY_RECORD_DEF_C, QY_NOTHING_F, QY_NOTHING_E)

void serialize(const StateInfo& info, OutputStream& out) {
  out.put(int32_t(info.time));
  out.put(info.unownedMana);
}

void deserialize(StateInfo& info, InputStream& in) {
  in.get(info.time);
  in.get(info.unownedMana);
}
