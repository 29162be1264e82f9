// Property nodes, the table of the 36 property ids, and the local setters and
// getters of an element's properties.
//
// A node is {next, id, value}; chains of nodes are a sheet's property list or
// an element's local properties. Ids -1 (behaviour names) and -2 (transition)
// appear only in sheets. The table below says how the runtime reads each id:
// its type, whether transitions animate it, and the value it has when no node
// sets it. Animated values travel as four floats: a float repeated four times,
// a colour as (red, green, blue, alpha) / 255, a box as it is.
#pragma once

#include "cont/qy_string.h"
#include "guiElement.h"
#include "misc/qy_color.h"

struct BaseGuiProperty {
  BaseGuiProperty* next = nullptr;
  int id;

  explicit BaseGuiProperty(int id_) : id(id_) {}
  BaseGuiProperty(const BaseGuiProperty&) = delete;
  BaseGuiProperty& operator=(const BaseGuiProperty&) = delete;
  // Deletes the rest of the chain too.
  virtual ~BaseGuiProperty();
};

template <class T>
struct GuiProperty : BaseGuiProperty {
  T value;
  GuiProperty(int id_, const T& v) : BaseGuiProperty(id_), value(v) {}
};

enum : int {
  GUI_PROP_BEHAVIORS = -1,
  GUI_PROP_TRANSITION = -2,
};

// Id -1: NUL-separated names ending with an empty name ("button\0solid_box\0").
struct GuiBehaviorsProperty : BaseGuiProperty {
  const char* names;  // not owned
  explicit GuiBehaviorsProperty(const char* n) : BaseGuiProperty(GUI_PROP_BEHAVIORS), names(n) {}
};

// Id -2: the transition for the listed slots: bytes id + 1, NUL-terminated; an
// empty list means every slot. Owns its transition.
struct GuiTransitionProperty : BaseGuiProperty {
  GuiTransition* transition;
  const char* ids;  // not owned
  GuiTransitionProperty(GuiTransition* t, const char* idList)
      : BaseGuiProperty(GUI_PROP_TRANSITION), transition(t), ids(idList) {}
  ~GuiTransitionProperty() override;
};

// The ids the runtime gives a meaning.
enum GuiPropId : int {
  GP_TEXT = 1,
  GP_BOX = 18,  // thumb or caret box: left, top, right, bottom offsets in layout units
  GP_PRESSED = 22,
  GP_CHECKED = 23,
  GP_HOVERED = 24,
  GP_VALUE = 27,
  GP_MIN = 28,
  GP_MAX = 29,
  GP_CARET = 30,
  GP_TOOLTIP = 35,
};

enum class GuiPropKind : uint8_t { None, String, Colour, Float, Box, Bool, Double, Int };

struct GuiPropInfo {
  GuiPropKind kind;
  bool animated;
  float def[4];  // default, as four floats for animated ids, else in def[0]
};
extern const GuiPropInfo gui_prop_info[NUM_GUI_PROPS];

// Four floats of an animated id's node (null: the default).
__m128 gui_prop_vec4(int id, const BaseGuiProperty* p);

// Local setters: a new node when the slot holds no local one; an equal value
// changes nothing. Unless quiet, the element and its parent become style-dirty.
void set_gui_prop(BaseGuiElement* el, int id, bool v, bool quiet = false);
void set_gui_prop(BaseGuiElement* el, int id, int v, bool quiet = false);
void set_gui_prop(BaseGuiElement* el, int id, double v, bool quiet = false);
void set_gui_prop(BaseGuiElement* el, int id, float v, bool quiet = false);
void set_gui_prop(BaseGuiElement* el, int id, D3dColor v, bool quiet = false);
void set_gui_prop(BaseGuiElement* el, int id, __m128 v, bool quiet = false);
void set_gui_prop(BaseGuiElement* el, int id, const char* v, bool quiet = false);

// Getters: the node's value or the table's default. `shown` asks for an
// animated id's value on its way to the target (advancing its animation by frame_dt).
bool get_gui_bool(const BaseGuiElement* el, int id);
int get_gui_int(const BaseGuiElement* el, int id);
double get_gui_double(const BaseGuiElement* el, int id);
const char* get_gui_string(const BaseGuiElement* el, int id);
float get_gui_float(BaseGuiElement* el, int id, bool shown = false);
D3dColor get_gui_colour(BaseGuiElement* el, int id, bool shown = false);
__m128 get_gui_box(BaseGuiElement* el, int id, bool shown = false);
