/*
 * Stores and reads typed property values on elements. A setter writes to a node the element owns,
 * making one when the slot holds a style sheet's node or nothing; a getter reads whatever node the
 * slot holds and falls back to the default in gui_prop_info. Animated kinds are also convertible
 * to four floats, the form in which a running transition receives its target and returns the shown
 * value. The table's kind must agree with the C++ type used, because the node casts are unchecked.
 */
#include "guiProperty.h"

#include <cstring>

#include "guiStyle.h"
#include "mainLoop.h"

namespace {

// kind_of never yields None, so set_local asserts when given such an id.
constexpr GuiPropInfo held() { return {GuiPropKind::None, false, {0, 0, 0, 0}}; }
constexpr GuiPropInfo plain(GuiPropKind k, float d = 0) { return {k, false, {d, 0, 0, 0}}; }
// The default fills all four lanes, as gui_prop_vec4 does with a stored float, so a transition
// gets the same shape with or without a node.
constexpr GuiPropInfo flt(float d) { return {GuiPropKind::Float, true, {d, d, d, d}}; }
constexpr GuiPropInfo box(float a, float b, float c, float d) { return {GuiPropKind::Box, true, {a, b, c, d}}; }
// Unpacks alpha, red, green, blue from the top byte down into red, green, blue, alpha from 0 to 1:
// 0x44000000 becomes 0, 0, 0 and 68/255, about 0.27.
constexpr GuiPropInfo col(uint32_t c) {
  return {GuiPropKind::Colour,
          true,
          {float(c >> 16 & 255) / 255, float(c >> 8 & 255) / 255, float(c & 255) / 255, float(c >> 24) / 255}};
}

constexpr GuiPropKind STR = GuiPropKind::String, BOOL = GuiPropKind::Bool, DBL = GuiPropKind::Double,
                      INT = GuiPropKind::Int;

}  // namespace

// Indexed by property id, so the order of entries is fixed: id 29 is a double defaulting to 1, id
// 33 a float defaulting to 100. Changing a kind here means changing every typed access to that id.
const GuiPropInfo gui_prop_info[NUM_GUI_PROPS] = {
    held(),           plain(STR),       col(0x44000000), flt(0),           box(0, 0, 0, 0),   // 0-4
    flt(0),           flt(0),           flt(0),          flt(0),           col(0),            // 5-9
    flt(30),          col(0xFFFFFFFF),  held(),          flt(0),           flt(0),            // 10-14
    flt(0),           flt(0),           col(0),          box(0, 0, 0, 0),  box(10, 10, 10, 10),  // 15-19
    flt(0),           flt(0),           plain(BOOL),     plain(BOOL),      plain(BOOL),       // 20-24
    held(),           held(),           plain(DBL),      plain(DBL),       plain(DBL, 1),     // 25-29
    plain(INT),       flt(0),           held(),          flt(100),         flt(1),            // 30-34
    plain(STR),                                                                               // 35
};

BaseGuiProperty::~BaseGuiProperty() {
  // Iteratively, so a long chain does not recurse.
  while (BaseGuiProperty* p = next) {
    next = p->next;
    // Unlinked before the delete, so the destructor of p finds no chain of its own to walk.
    p->next = nullptr;
    delete p;
  }
}

GuiTransitionProperty::~GuiTransitionProperty() { delete transition; }

static __m128 info_default(int id) { return _mm_loadu_ps(gui_prop_info[id].def); }

// Without a node the default is returned for any kind. With one, a float of 5 becomes 5, 5, 5, 5,
// and kinds that have no four-float form give zero.
__m128 gui_prop_vec4(int id, const BaseGuiProperty* p) {
  if (!p) return info_default(id);
  switch (gui_prop_info[id].kind) {
    case GuiPropKind::Float:
      return _mm_set1_ps(static_cast<const GuiProperty<float>*>(p)->value);
    case GuiPropKind::Colour:
      return color_to_vec4(static_cast<const GuiProperty<D3dColor>*>(p)->value);
    case GuiPropKind::Box:
      return static_cast<const GuiProperty<__m128>*>(p)->value;
    default:
      return vzero();
  }
}

namespace {

// Ties each value type to its table kind, which lets set_local assert that the caller's type fits
// the id.
template <class T>
constexpr GuiPropKind kind_of();
template <> constexpr GuiPropKind kind_of<bool>() { return GuiPropKind::Bool; }
template <> constexpr GuiPropKind kind_of<int>() { return GuiPropKind::Int; }
template <> constexpr GuiPropKind kind_of<double>() { return GuiPropKind::Double; }
template <> constexpr GuiPropKind kind_of<float>() { return GuiPropKind::Float; }
template <> constexpr GuiPropKind kind_of<D3dColor>() { return GuiPropKind::Colour; }
template <> constexpr GuiPropKind kind_of<__m128>() { return GuiPropKind::Box; }
template <> constexpr GuiPropKind kind_of<String>() { return GuiPropKind::String; }

template <class T>
bool same_value(const T& a, const T& b) { return a == b; }
// Mask 15 means all four lanes compared equal; one differing lane makes the value new.
bool same_value(const __m128& a, const __m128& b) { return _mm_movemask_ps(vcmp_eq(a, b)) == 15; }

// A node owned by a style sheet is never written to; the slot is pointed at a new local node
// instead. Setting a local value again reuses its node, and an equal value returns early without
// marking the style dirty. The first local set marks it even when the value equals the styled one,
// unless quiet.
template <class T>
void set_local(BaseGuiElement* el, int id, const T& v, bool quiet) {
  ASSERT(id>=0 && id<NUM_GUI_PROPS);
  ASSERT(gui_prop_info[id].kind==kind_of<T>());
  GuiPropSlot& slot = el->props[id];
  if (slot.isLocal()) {
    // The cast relies on the kind assertion above, since the node itself is not asked for its
    // type.
    auto* p = static_cast<GuiProperty<T>*>(slot.get());
    if (same_value(p->value, v)) return;
    p->value = v;
  } else {
    auto* p = new GuiProperty<T>(id, v);
    ASSERT((reinterpret_cast<uintptr_t>(p) & 1)==0);
    // Linking into localProps is what gets the node freed with the element; the slot alone does
    // not own it.
    p->next = el->localProps;
    el->localProps = p;
    // Bit 0 marks the node as the element's own, so the next set takes the in-place branch.
    slot.bits = reinterpret_cast<uintptr_t>(p) | 1;
  }
  if (!quiet) el->markStyleDirty();
}

// Points into the node, or is null for an empty slot. Only the id range is checked, so T must
// match the id's kind. Use the pointer before the node can change or go away.
template <class T>
const T* node_value(const BaseGuiElement* el, int id) {
  ASSERT(id>=0 && id<NUM_GUI_PROPS);
  const BaseGuiProperty* p = el->props[id].get();
  return p ? &static_cast<const GuiProperty<T>*>(p)->value : nullptr;
}

// The shown value of an animated id, or null when it has no animation or the
// caller wants the styled value.
GuiTransition* shown_animation(BaseGuiElement* el, int id, bool shown) {
  return shown && gui_prop_info[id].animated ? el->anims[id] : nullptr;
}

__m128 animated_value(BaseGuiElement* el, int id, GuiTransition* a) {
  // The slot's current value is passed in at every shown read, so a property changed during an
  // animation reaches the transition with no separate notice.
  return a->value(gui_prop_vec4(id, el->props[id].get()), frame_dt);
}

}  // namespace

// The argument's type picks the overload and so the node type: a plain 1 for a double id selects
// int and fails the kind assertion, so write 1.0.
void set_gui_prop(BaseGuiElement* el, int id, bool v, bool quiet) { set_local(el, id, v, quiet); }
void set_gui_prop(BaseGuiElement* el, int id, int v, bool quiet) { set_local(el, id, v, quiet); }
void set_gui_prop(BaseGuiElement* el, int id, double v, bool quiet) { set_local(el, id, v, quiet); }
void set_gui_prop(BaseGuiElement* el, int id, float v, bool quiet) { set_local(el, id, v, quiet); }
void set_gui_prop(BaseGuiElement* el, int id, D3dColor v, bool quiet) { set_local(el, id, v, quiet); }
void set_gui_prop(BaseGuiElement* el, int id, __m128 v, bool quiet) { set_local(el, id, v, quiet); }
// Converted first, so that the node holds a String and the equality test compares Strings.
void set_gui_prop(BaseGuiElement* el, int id, const char* v, bool quiet) { set_local(el, id, String(v), quiet); }

bool get_gui_bool(const BaseGuiElement* el, int id) {
  const bool* v = node_value<bool>(el, id);
  return v ? *v : gui_prop_info[id].def[0] != 0;
}

int get_gui_int(const BaseGuiElement* el, int id) {
  const int* v = node_value<int>(el, id);
  return v ? *v : int(gui_prop_info[id].def[0]);
}

double get_gui_double(const BaseGuiElement* el, int id) {
  const double* v = node_value<double>(el, id);
  return v ? *v : double(gui_prop_info[id].def[0]);
}

// An unset string reads as empty, not null, so callers may dereference the result at once.
// Otherwise the pointer belongs to the node's String and should not be kept across a later set.
const char* get_gui_string(const BaseGuiElement* el, int id) {
  const String* v = node_value<String>(el, id);
  return v ? v->ptr() : "";
}

float get_gui_float(BaseGuiElement* el, int id, bool shown) {
  // Reading a shown value calls the transition, which is why the element is not const here. A
  // float target fills all lanes, so x is enough.
  if (GuiTransition* a = shown_animation(el, id, shown)) return getx(animated_value(el, id, a));
  const float* v = node_value<float>(el, id);
  return v ? *v : gui_prop_info[id].def[0];
}

D3dColor get_gui_colour(BaseGuiElement* el, int id, bool shown) {
  if (GuiTransition* a = shown_animation(el, id, shown)) return vec4_to_color(animated_value(el, id, a));
  const D3dColor* v = node_value<D3dColor>(el, id);
  return v ? *v : vec4_to_color(info_default(id));
}

__m128 get_gui_box(BaseGuiElement* el, int id, bool shown) {
  if (GuiTransition* a = shown_animation(el, id, shown)) return animated_value(el, id, a);
  const __m128* v = node_value<__m128>(el, id);
  return v ? *v : info_default(id);
}
