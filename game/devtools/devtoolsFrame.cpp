#include <algorithm>
#include <cstring>

#include "animEditor.h"
#include "devTools.h"
#include "devtoolsClients.h"
#include "devtoolsConfig.h"
#include "devtoolsConsole.h"
#include "devtoolsMenu.h"
#include "imguiBackend.h"
#include "input.h"
#include "misc/qy_log.h"
#include "misc/qy_paths.h"
#include "window.h"

bool use_imgui_devtools = false;
bool show_devtools_help = false;
ImDrawList* devtools_bg_draw_list = nullptr;

namespace {

bool tools_shown = false;  // in the last frame

constexpr float FONT_SIZE = 18;
constexpr float LEAST_HELP_SCALE = 0.6f;
constexpr float HELP_SLACK = 8;  // pixels
// The icon font's stored name ends in a space; the copy beside the program has
// none, so the lookup trims it.
constexpr const char* TEXT_FONT = "Roboto-Medium.ttf";
constexpr const char* ICON_FONT = "fontawesome-webfont.ttf ";
const ImWchar icon_ranges[] = {0xF000, 0xF2E0, 0};

PathString font_path(const char* name) {
  char trimmed[64];
  snprintf(trimmed, sizeof trimmed, "%s", name);
  for (size_t n = strlen(trimmed); n > 0 && trimmed[n - 1] == ' '; n--) trimmed[n - 1] = 0;
  return make_full_path(trimmed);
}

// ImGui treats a missing font file as a programming error; here it is a
// missing data file, so it is logged and the built-in font stays.
bool add_font(const char* name, const ImFontConfig* config, const ImWchar* ranges) {
  PathString path = font_path(name);
  FILE* f = fopen(path, "rb");
  if (!f) {
    debug("font %s not found", path.buf);
    return false;
  }
  fclose(f);
  return ImGui::GetIO().Fonts->AddFontFromFileTTF(path, FONT_SIZE, config, ranges) != nullptr;
}

void add_fonts() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  atlas->TexDesiredWidth = 1024;
  if (!add_font(TEXT_FONT, nullptr, atlas->GetGlyphRangesCyrillic())) return;
  ImFontConfig merge;
  merge.MergeMode = true;
  add_font(ICON_FONT, &merge, icon_ranges);
}

void background_window() {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNavInputs |
                                 ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("BCKGND", nullptr, flags);
  devtools_bg_draw_list = ImGui::GetWindowDrawList();
  ImGui::End();
  ImGui::PopStyleColor();
}

// Escape hides the tools unless ImGui is using the keyboard (typing in the
// console) or a popup is open, which the key closes instead.
bool escape_hides_tools() {
  if (!ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return false;
  if (ImGui::GetIO().WantCaptureKeyboard || ImGui::IsAnyItemActive()) return false;
  if (ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) return false;
  use_imgui_devtools = false;
  clear_input();
  return true;
}

// Dear ImGui's user guide does not wrap its lines: where Help is narrower
// than they are (opened beside the console at 1280 x 720 or 1280 x 800) its
// text is drawn smaller, down to LEAST_HELP_SCALE, so that no line runs past
// its edge. The window keeps the scale, and changes it only when the lines it
// drew run past the room or leave more than HELP_SLACK of it: aimed at the
// exact fit, the width's rounding moved the scale a little every frame, and
// a scrollbar that came and went with the text's height swung it between two
// sizes, the text and the title bar's height with it. The room is taken with
// the scrollbar shown.
void fit_help_text(float linesWidth) {
  float scale = ImGui::GetFontSize() / (ImGui::GetFont()->FontSize * ImGui::GetIO().FontGlobalScale);
  float room = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
  if (ImGui::GetScrollMaxY() <= 0) room -= ImGui::GetStyle().ScrollbarSize;
  bool roomLeft = linesWidth < room - HELP_SLACK && scale < 1;
  if (linesWidth <= room && !roomLeft) return;
  float aim = room - HELP_SLACK / 2;
  ImGui::SetWindowFontScale(std::clamp(scale * aim / std::max(linesWidth, 1.0f), LEAST_HELP_SCALE, 1.0f));
}

void help_window() {
  if (!show_devtools_help) return;
  if (ImGui::Begin("Help", &show_devtools_help)) {
    ImGui::BeginGroup();
    ImGui::ShowUserGuide();
    devtools_clients(DevTools_Help);
    ImGui::EndGroup();
    fit_help_text(ImGui::GetItemRectSize().x);
  }
  ImGui::End();
}

}  // namespace

void init_devtools() {
  load_devtools_config();
  load_console_settings();
  ImGui::GetIO().ConfigWindowsResizeFromEdges = true;
  add_fonts();
  load_anim_editor_config();
}

void imgui_devtools() {
  write_requested_devtools_config();
  background_window();
  bool opening = !tools_shown;
  tools_shown = use_imgui_devtools && !escape_hides_tools();
  if (!tools_shown) return;
  devtools_menu_bar();
  if (dev_console.showConsole) console_window();
  help_window();
  devtools_clients(DevTools_Main);
  if (opening && dev_console.showConsole) console_keeps_the_keyboard();
  mouse_cursor_type = ImGui::GetMouseCursor();
}

void imgui_devtools_end_frame() { devtools_bg_draw_list = nullptr; }

void close_devtools() {
  tools_shown = false;
  write_requested_devtools_config();
  free_console();
}
