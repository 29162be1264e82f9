// Component records from the component table: the saved fields in the byte
// order of their names, sorted when this file is compiled.
#include "componentRecords.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "fieldRecords.h"

namespace {

// A component whose subsystem defines its record (the IK solver) writes and
// reads it itself.
template <class C>
concept OwnRecord = requires(const C& c, C& m, OutputStream& out, InputStream& in) {
  c.save(out);
  m.load(in);
};

template <class C>
struct FieldRecord {
  std::string_view name;
  void (*save)(const C&, OutputStream&);
  void (*load)(C&, InputStream&);
};

// Entry 0 of every list is a nameless stand-in, so that a component without
// saved fields still has a list; it sorts first and is skipped.
template <class C, size_t N>
constexpr std::array<FieldRecord<C>, N> by_name(std::array<FieldRecord<C>, N> fields) {
  std::sort(fields.begin(), fields.end(), [](const FieldRecord<C>& a, const FieldRecord<C>& b) { return a.name < b.name; });
  return fields;
}

#define QY_FIELDS_LIST_C(N, ...) \
  struct N##Record {             \
    using Rec = N;               \
    static constexpr auto fields = by_name(std::array{FieldRecord<N>{"", nullptr, nullptr}
#define QY_FIELDS_LIST_F(T, n, A, d, s, copy, acc) QY_FIELD_RECORD_##s(n)
// Generic, so that a component with its own record never names its fields'
// writers and readers.
#define QY_FIELD_RECORD_SAVED(n)                                             \
  , FieldRecord<Rec>{#n,                                                    \
                     [](const auto& c, OutputStream& out) {                 \
                       if constexpr (!OwnRecord<Rec>) save_field(c.n, out); \
                     },                                                     \
                     [](auto& c, InputStream& in) {                         \
                       if constexpr (!OwnRecord<Rec>) load_field(c.n, in);  \
                     }}
#define QY_FIELD_RECORD_NOT_SAVED(n)
#define QY_FIELDS_LIST_E(N) \
  });                       \
  }                         \
  ;
QY_GAMEOBJ_COMPONENTS(QY_FIELDS_LIST_C, QY_FIELDS_LIST_F, QY_FIELDS_LIST_E)

}  // namespace

template <class C, class Record>
void save_record(const C& c, OutputStream& out) {
  if constexpr (OwnRecord<C>)
    c.save(out);
  else
    for (size_t i = 1; i < Record::fields.size(); i++) Record::fields[i].save(c, out);
}

template <class C, class Record>
void load_record(C& c, InputStream& in) {
  if constexpr (OwnRecord<C>)
    c.load(in);
  else
    for (size_t i = 1; i < Record::fields.size(); i++) Record::fields[i].load(c, in);
}

#define QY_RECORD_DEF_C(N, ...)                                                                 \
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
