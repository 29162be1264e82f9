// Kept apart: ImGui's internal header brings in <math.h>, whose std::lerp
// would clash with the foundation's vector lerp.
#include <imgui_internal.h>

bool imgui_frame_open() { return GImGui && GImGui->WithinFrameScope; }
