// Style sheets: a selector and a chain of property nodes. GuiStyle::restyle
// recomputes an element subtree's property slots and behaviours from the
// sheets that match, in order of specificity (equal ones in the order added),
// with the element's local properties above all of them, and starts
// transitions for the slots whose node changed. Only style-dirty subtrees are
// matched again; a restyled element always restyles its whole subtree.
#pragma once

#include "guiElement.h"

struct BaseGuiProperty;

// Selectors are the module's classes.
class GuiSelector {
 public:
  virtual ~GuiSelector() = default;
  virtual bool matches(GuiElement* element) = 0;
  virtual int specificity() = 0;
};

// Transitions are the module's classes: the sheet holds a prototype, each
// animated slot of an element a clone started at the slot's old value.
class GuiTransition {
 public:
  virtual ~GuiTransition() = default;
  virtual void start(__m128 from) = 0;
  // The value to show on the way to `target` after dt more seconds.
  virtual __m128 value(__m128 target, float dt) = 0;
  virtual GuiTransition* clone() = 0;
};

class GuiStyle {
 public:
  struct Sheet {
    GuiSelector* selector;        // owned
    BaseGuiProperty* properties;  // chain, owned
    int specificity;
  };
  DynArray<Sheet> sheets;

  GuiStyle() = default;
  GuiStyle(const GuiStyle&) = delete;
  GuiStyle& operator=(const GuiStyle&) = delete;
  ~GuiStyle() { clear(); }

  void addSheet(GuiSelector* selector, BaseGuiProperty* properties);
  // Destroys every sheet.
  void clear();
  void restyle(GuiElement* element, bool force);

 private:
  void collectMatching(GuiElement* element);
  void applySheet(const Sheet& s, GuiElement* element, GuiPropSlot* slots, GuiTransition** transitions);
};

extern GuiStyle common_style, spells_style, tooltip_style;
