// The viewer's windows, once per rendered frame inside the ImGui frame: the
// side bar with the script, seeds and turning controls, the script-choice
// popup, the help window and the fading message. Keys reach the viewer only
// while the popup is closed and the camera is not flying; the viewer takes
// every input event of the frame.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "devtoolsConfig.h"
#include "freeCamera.h"
#include "gen/gameobjFuncTable.h"
#include "generatorViewerMode.h"
#include "iconGlyph.h"
#include "input.h"
#include "keyBindings.h"
#include "mainLoop.h"
#include "misc/qy_random.h"
#include "window.h"

namespace {

constexpr ImGuiWindowFlags BAR_FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
// NoInputs lets the mouse through to whatever lies under the message, so the fading text does not
// block clicks.
constexpr ImGuiWindowFlags MESSAGE_FLAGS = BAR_FLAGS | ImGuiWindowFlags_NoInputs;

const ImVec4 BAR_BACKGROUND(0, 0, 0, 0.4f), BUTTON(0, 0, 0, 0.5f), BUTTON_ON(0.8f, 0.4f, 0.1f, 0.5f);
const ImVec4 BUTTON_HOVERED(0.8f, 0.4f, 0.1f, 0.7f), BUTTON_PRESSED(0.8f, 0.4f, 0.1f, 1.0f);
constexpr float BAR_WIDTH = 330.0f, HELP_BUTTON_X = 296.0f, ITEM_WIDTH = 170.0f;
constexpr unsigned ICON_LOAD = 0xF093, ICON_HELP = 0xF059, ICON_REROLL = 0xF074, ICON_ROTATE = 0xF110;

bool escape_pressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true); }

// The icon's glyph with an ImGui id after it.
struct IconLabel {
  // Holds three glyph bytes, the id and the terminator, so an id longer than 28 characters is cut
  // off by snprintf.
  char text[32];
  IconLabel(unsigned cp, const char* id) { snprintf(text, sizeof text, "%s%s", IconGlyph(cp).text, id); }
};

}  // namespace

// Opaque while the time is positive, then a smoothstep down to zero over the next half unit: at
// -0.25, a is 0.5 and the result 0.5; at -0.5 both are 0. The max keeps later times at 0.
float viewer_message_alpha(float messageTime) {
  if (messageTime > 0.0f) return 1.0f;
  float a = std::max(0.0f, 2.0f * messageTime + 1.0f);
  return (3.0f - 2.0f * a) * a * a;
}

void GeneratorViewerMode::helpWindow() {
  ImGui::SetNextWindowSize(ImVec2(800, 600), ImGuiCond_FirstUseEver);
  // Begin gets the flag's address, so the window's own close button clears helpOpen. End must
  // follow Begin whatever Begin returns.
  ImGui::Begin("Generator Viewer Help", &helpOpen);
  ImGui::End();
}

// A re-roll button drawing the next seed of the game's generator, and the seed's field.
void GeneratorViewerMode::seedRow(const char* rerollId, const char* field, int* seed, bool tooltip) {
  // Both seed rows show the same glyph in the same window. The hidden "##" part of the label gives
  // each button its own id; without it the two would clash.
  if (ImGui::Button(IconLabel(ICON_REROLL, rerollId).text)) {
    *seed = int(RndGen::next32(game_rnd_seed));
    needRun = true;
  }
  if (tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("Re-roll");
  ImGui::SameLine();
  if (ImGui::InputInt(field, seed, 1, 100)) needRun = true;
}

void GeneratorViewerMode::sideBar(bool keys) {
  // Background and rounding are pushed before Begin, which reads them when it draws the window.
  // They are popped after End, so they stay on the stack for the whole bar.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, BAR_BACKGROUND);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(BAR_WIDTH, ImGui::GetIO().DisplaySize.y));
  ImGui::Begin("GVSideBar", nullptr, BAR_FLAGS);
  ImGui::PushStyleColor(ImGuiCol_Button, BUTTON);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, BUTTON_HOVERED);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, BUTTON_PRESSED);
  ImGui::TextUnformatted(scriptName.ptr());
  if (ImGui::Button(IconGlyph(ICON_LOAD).text) || (keys && button_up_imgui(B_load))) {
    ImGui::OpenPopup("BELoadPopup");
    popupOpen = true;
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s (%s)", "Load", get_button_key_name(B_load).buf);
  ImGui::SameLine(HELP_BUTTON_X);
  if (ImGui::Button(IconGlyph(ICON_HELP).text)) helpOpen = !helpOpen;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Learn about some obscure features");
  ImGui::PushItemWidth(ITEM_WIDTH);
  seedRow("##wseed", "World seed", &worldSeed, true);
  seedRow("##oseed", "Object seed", &objectSeed, false);
  ImGui::SliderFloat("Speed", &speed, 1.0f, 360.0f, "%.3f");
  ImGui::PopItemWidth();
  ImGui::SameLine();
  // The colour is picked before the click can flip rotate, so this push is matched by one pop in
  // either state, and the new colour shows from the next frame.
  ImGui::PushStyleColor(ImGuiCol_Button, rotate ? BUTTON_ON : BUTTON);
  if (ImGui::Button(IconGlyph(ICON_ROTATE).text)) rotate = !rotate;
  ImGui::PopStyleColor();
  // Must run while the bar is still the current window: ImGui derives a popup's id from the
  // window's id stack, so OpenPopup above and BeginPopup inside match only when both are called
  // here.
  loadPopup();
  ImGui::PopStyleColor(3);
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

void GeneratorViewerMode::loadPopup() {
  ImVec2 centre(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f);
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // False also when ImGui closed the popup itself, for instance after a click outside it, so this
  // is where popupOpen gets cleared. EndPopup may be called only after a true result.
  if (!ImGui::BeginPopup("BELoadPopup")) {
    popupOpen = false;
    return;
  }
  // Stays true through the frame that closes the popup; the next frame's failed BeginPopup clears
  // it.
  popupOpen = true;
  if (!scriptsListed) {
    scripts.clear();
    list_generator_scripts("pcgen", scripts);
    scriptsListed = true;
  }
  ImGui::TextUnformatted("Load generator script");
  if (ImGui::BeginListBox("##scripts", ImVec2(0, 20 * ImGui::GetTextLineHeightWithSpacing()))) {
    for (const String& s : scripts)
      if (ImGui::Selectable(s.ptr())) {
        scriptName = s;
        get_devtools_config().getOrAddNode("genViewer").setStr("scriptName", s.ptr());
        save_devtools_config();
        needRun = closePopup = true;
        TempString<300> text;
        sformat(text.buf, "Loading %s", s.ptr());
        setMessage(text.buf, 99.0f);
        ImGui::CloseCurrentPopup();
        // Leaves only the loop, so EndListBox and EndPopup below still run and ImGui's window
        // stack stays balanced.
        break;
      }
    ImGui::EndListBox();
  }
  if (escape_pressed()) {
    clear_input();
    ImGui::CloseCurrentPopup();
    closePopup = true;
  }
  ImGui::EndPopup();
}

void GeneratorViewerMode::messageWindow() {
  // At -0.5 the alpha has just reached zero, so nothing visible is cut off.
  if (messageTime <= -0.5f) return;
  float alpha = viewer_message_alpha(messageTime);
  ImVec2 size = ImGui::CalcTextSize(message.ptr());
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0.6f * alpha));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, alpha));
  // Centres a window 50 wider than its text: on a 1920 wide display a 200 wide text gives x = 835
  // and a width of 250, leaving 835 on the right. The cursor at (25, 5) splits the padding evenly.
  ImGui::SetNextWindowPos(ImVec2((ImGui::GetIO().DisplaySize.x - size.x - 50.0f) * 0.5f, 300.0f));
  ImGui::SetNextWindowSize(ImVec2(size.x + 50.0f, size.y + 10.0f));
  ImGui::Begin("GVScreenMessage", nullptr, MESSAGE_FLAGS);
  ImGui::SetCursorPos(ImVec2(25, 5));
  ImGui::TextUnformatted(message.ptr());
  ImGui::End();
  ImGui::PopStyleColor(2);
}

void GeneratorViewerMode::beforeRender() {
  if (freeCam) update_free_cam_look(time_dt);
  // Sampled before the bar runs, so the load key comes back one frame after popupOpen is cleared.
  bool keys = isAppActive && !popupOpen && !freeCam;
  if (helpOpen) helpWindow();
  sideBar(keys);
  if (button_up_imgui(B_devcam)) set_game_mode(dev_mode);
  // popupOpen is tested afresh because the bar may have opened the popup in this very frame. The
  // active-item test keeps the key from toggling the camera while a seed is being typed.
  if (isAppActive && !popupOpen && !ImGui::IsAnyItemActive() && button_down_imgui(B_editcam)) {
    freeCam = !freeCam;
    if (freeCam) reset_cam_bank();
  }
  messageWindow();
  if (gameobj_func_table.game_menu_before_render) gameobj_func_table.game_menu_before_render();
  drop_input_events();
}
