// What a new world VM gets before its main script runs: one list of binders
// in registration order, then the constants.
#pragma once

struct SQVM;

using WorldScriptBinder = void (*)(SQVM* vm);

struct NamedBinder {
  const char* name;
  WorldScriptBinder bind;
};

// The classes, the module's binding, the common library, the developer ImGui,
// the generators and the terrain natives, in order.
extern const NamedBinder world_script_binders[];
extern const int world_script_binder_count;

// The integer and float constants in order, then game_mode_id = modeId.
void bind_world_script_constants(SQVM* vm, const char* modeId);
// Every binder in order, then the constants.
void register_world_script(SQVM* vm, const char* modeId);
