/*
 * Defines the scene's shader pointers, each null until something loads it.
 */
#include "sceneShaders.h"

Shader* imgui_shader = nullptr;
Shader* dr_final_shader = nullptr;
Shader* dr_shadow_blur_shader = nullptr;
Shader* dr_shadow_map_shader = nullptr;
Shader* blur_shader = nullptr;
