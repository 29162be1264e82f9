// Behaviours: shared, stateless event handlers registered under a name and
// attached to elements by style sheets or by the module. A behaviour keeps an
// element's state in the element's properties, never in itself.
#pragma once

#include "guiElement.h"

class NewGuiEventHandler {
 public:
  int eventMask;  // the event bits handleEvent wants

  explicit NewGuiEventHandler(int mask) : eventMask(mask) {}
  NewGuiEventHandler(const NewGuiEventHandler&) = delete;
  NewGuiEventHandler& operator=(const NewGuiEventHandler&) = delete;
  virtual ~NewGuiEventHandler() = default;

  // Virtual operations in slot order after the destructor.
  virtual int handleEvent(NewGuiEvent& e, BaseGuiElement* element, int mode) = 0;
  virtual void attach(GuiElement* element) = 0;
  // Belongs to whoever removes the behaviour; the runtime never does.
  virtual void detach(GuiElement* element) = 0;
};

// The first registration of a name wins; the name pointer is kept, not copied.
void register_behavior(NewGuiEventHandler* handler, const char* name);
NewGuiEventHandler* get_behavior(const char* name);
// Empties the registry (for a fresh start of the module in tests).
void clear_behaviors();
// Appends and ORs the mask without attaching; false when null or already there.
bool append_behavior(BaseGuiElement* element, NewGuiEventHandler* handler);
