/*
 * Fills the function table from the module's lookup export, then lets the module link its GUI.
 * Unlinking empties the table first, then detaches the screens and clears the shared styles.
 */
#include "moduleBinding.h"

#include "gen/gameobjFuncTable.h"
#include "guiQueue.h"
#include "guiScreen.h"
#include "guiStyle.h"
#include "moduleScreens.h"

namespace {

using GetFuncByName = void* (*)(const char* name);

// Resolved after the table and called, never stored.
constexpr const char* LINK_GUI = "link_gui";

void* resolve(GetFuncByName get, const char* name) {
  void* p = get(name);
  if (!p) fatal("no \"%s\" function in %s", name, GAMEOBJ_MODULE_FILE);
  return p;
}

}  // namespace

void link_gameobj(LibraryHandle module) {
  auto get = reinterpret_cast<GetFuncByName>(get_library_proc(module, "get_gameobj_func_by_name"));
  if (!get) fatal("invalid %s", GAMEOBJ_MODULE_FILE);
  int i = 0;
// Names are matched by position: i advances once per slot, so gameobj_func_names must follow the
// order of QY_GAMEOBJ_FUNCS. The cast would hide a pointer stored under the wrong type.
#define QY_BIND_SLOT(name, type) \
  gameobj_func_table.name = reinterpret_cast<gameobj_entry::type>(resolve(get, gameobj_func_names[i++]));
  QY_GAMEOBJ_FUNCS(QY_BIND_SLOT)
#undef QY_BIND_SLOT
  reinterpret_cast<gameobj_entry::LinkGui>(resolve(get, LINK_GUI))();
}

// The instance globals stay: a screen's own teardown clears its instance.
void unlink_gameobj() {
  gameobj_func_table = GameObjFuncTable{};
// The factory pointer is cleared even where no instance exists, since the module set it.
#define QY_UNLINK_SCREEN(prefix)          \
  if (prefix) prefix->moduleUnlinked();   \
  prefix##_Class::createScreen = nullptr;
  QY_MODULE_SCREENS(QY_UNLINK_SCREEN)
#undef QY_UNLINK_SCREEN
  destroy_queued_gui_elements();
  common_style.clear();
  spells_style.clear();
  tooltip_style.clear();
}

void spawn_water_vapor_fx(int x, int z, float y, float amount) {
  // The slot is null before linking and after unlink_gameobj.
  if (auto spawn = gameobj_func_table.spawn_water_vapor_fx) spawn(x, z, y, amount);
}

void on_gui_element_destroyed(BaseGuiElement* e) {
  if (!e) return;
#define QY_ELEMENT_DESTROYED(prefix) \
  if (prefix) prefix->elementDestroyed(e);
  QY_MODULE_SCREENS(QY_ELEMENT_DESTROYED)
#undef QY_ELEMENT_DESTROYED
}
