// The base of every GUI element: the fields the runtime reads, in the order the
// module's element classes are laid out on, and the virtual operations the
// runtime calls. The module's classes derive from it and may add fields after.
//
// Property slots hold a property node pointer whose bit 0 tells where it came
// from: set for a node the element owns ("local", also on its local chain),
// clear for a node owned by a style sheet (or no node at all). Nodes are at
// least 8-byte aligned, so bit 0 is free.
#pragma once

#include "cont/qy_dynArray.h"
#include "guiEvents.h"
#include "misc/qy_vec4.h"

struct BaseGuiProperty;
class GuiTransition;
class NewGuiEventHandler;

enum : int { NUM_GUI_PROPS = 36 };

// element flags
enum : int {
  GUI_FLAG_CARET = 0x40,   // the caret child of a text input
  GUI_FLAG_THUMB = 0x2000, // the thumb child of a horizontal slider
};

struct GuiPropSlot {
  uintptr_t bits;
  BaseGuiProperty* get() const { return reinterpret_cast<BaseGuiProperty*>(bits & ~uintptr_t(1)); }
  bool isLocal() const { return bits & 1; }
  bool operator==(const GuiPropSlot&) const = default;
};
static_assert(sizeof(GuiPropSlot) == sizeof(void*));

// One node of a listener list; the element owns its lists.
template <class... A>
struct GuiListener {
  GuiListener* next = nullptr;
  virtual ~GuiListener() = default;
  virtual void call(A... a) = 0;
};

template <class F, class... A>
struct GuiFuncListener final : GuiListener<A...> {
  F f;
  explicit GuiFuncListener(F fn) : f(fn) {}
  void call(A... a) override { f(a...); }
};

// Calls in list order; a listener must not remove itself while called.
template <class... A, class... V>
void call_listeners(GuiListener<A...>* head, V... v) {
  for (GuiListener<A...>* l = head; l; l = l->next) l->call(v...);
}

// Appends at the end, so listeners run in the order they were added.
template <class... A, class F>
void add_listener(GuiListener<A...>*& head, F f) {
  GuiListener<A...>** tail = &head;
  while (*tail) tail = &(*tail)->next;
  *tail = new GuiFuncListener<F, A...>(f);
}

struct BaseGuiElement {
  BaseGuiElement* parent = nullptr;  // null for a screen's root
  DynArray<BaseGuiElement*> children;        // drawing and dispatch order; owned
  DynArray<NewGuiEventHandler*> behaviors;   // attachment order; shared, not owned
  int eventMask = 0;                         // OR of the behaviours' masks
  GuiPropSlot props[NUM_GUI_PROPS] = {};
  BaseGuiProperty* localProps = nullptr;     // chain of every local node
  GuiTransition* anims[NUM_GUI_PROPS] = {};  // running animations, owned
  int flags = 0;
  bool styleDirty = true;
  __m128 rect = vzero();       // x0, y0, x1, y1 in screen pixels
  __m128 innerRect = vzero();  // content box
  float uiScale = 1;           // screen pixels per layout unit

  GuiListener<>* pressedListeners = nullptr;
  GuiListener<>* releasedListeners = nullptr;
  GuiListener<bool>* clickedStateListeners = nullptr;
  GuiListener<bool>* checkedChangedListeners = nullptr;
  GuiListener<BaseGuiElement*, bool>* hoverChangedListeners = nullptr;
  GuiListener<BaseGuiElement*, int>* clickListeners = nullptr;
  GuiListener<BaseGuiElement*>* valueChangedListeners = nullptr;
  GuiListener<BaseGuiElement*>* enterKeyListeners = nullptr;
  GuiListener<BaseGuiElement*>* escapeKeyListeners = nullptr;

  BaseGuiElement() = default;
  BaseGuiElement(const BaseGuiElement&) = delete;
  BaseGuiElement& operator=(const BaseGuiElement&) = delete;

  // Virtual operations in the order the module's classes define them.
  virtual ~BaseGuiElement();
  virtual bool isHidden() { return false; }
  virtual bool isEnabled() { return true; }
  // Screen position of text index `index`; x is used.
  virtual __m128 caretPosition(int index);
  virtual void layout(__m128 r, float scale);
  virtual void relayout(int how);

  // The first non-zero result of the behaviours listening to e.type.
  int handleEvent(NewGuiEvent& e, int mode);
  // False when no behaviour has that name; true when attached or already there.
  bool addBehavior(const char* name);
  void addBehavior(NewGuiEventHandler* handler);
  bool hasBehavior(const NewGuiEventHandler* handler) const { return behaviors.indexOf(const_cast<NewGuiEventHandler*>(handler)) >= 0; }
  // Appends a child and makes this its parent.
  void addChild(BaseGuiElement* child);
  // Flags this element and its parent for restyling.
  void markStyleDirty();
};

struct GuiElement : BaseGuiElement {};

// x0 < x <= x1 and y0 < y <= y1.
bool gui_rect_contains(__m128 r, float x, float y);
