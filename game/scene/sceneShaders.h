// The scene's own shaders, loaded at start-up ("dr_*" at high quality only;
// "blur.sh" at both, for the loading screen) and released at shutdown.
#pragma once

struct Shader;

extern Shader* imgui_shader;
extern Shader* dr_final_shader;
extern Shader* dr_shadow_blur_shader;
extern Shader* dr_shadow_map_shader;
extern Shader* blur_shader;
