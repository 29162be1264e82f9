// The editor's windows, once per rendered frame inside the ImGui frame: the
// help, the top bar with the tools, the read-out and the file popups, the
// tile and texture selectors and the status message. Keys reach the editor
// only while no popup is open and the camera is not flying; the editor takes
// every input event of the frame.
#include <imgui.h>
#include <physfs.h>

#include <algorithm>
#include <cstring>

#include "buildingEditorMode.h"
#include "buildingEditorOrient.h"
#include "buildingTables.h"
#include "d3d_device.h"
#include "freeCamera.h"
#include "gen/earthsea.h"
#include "gen/gameobjFuncTable.h"
#include "iconGlyph.h"
#include "input.h"
#include "keyBindings.h"
#include "mainLoop.h"
#include "postfx.h"
#include "window.h"

using namespace HeightmapRenderer;

namespace {

constexpr ImGuiWindowFlags BAR_FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_NoBringToFrontOnFocus;
static_assert(BAR_FLAGS == 0x313F);
constexpr ImGuiWindowFlags MESSAGE_FLAGS = BAR_FLAGS | ImGuiWindowFlags_NoInputs;

const ImVec4 BAR_BACKGROUND(0, 0, 0, 0.4f), BUTTON(0, 0, 0, 0.5f), BUTTON_ON(0.8f, 0.4f, 0.1f, 0.5f);
const ImVec4 BUTTON_HOVERED(0.8f, 0.4f, 0.1f, 0.7f), BUTTON_PRESSED(0.8f, 0.4f, 0.1f, 1.0f);
constexpr float GROUP_GAP = 20.0f;
constexpr float HELP_INSET = 34.0f;  // the help button's distance from the right edge
constexpr float TOOL_SIZE = 50.0f;
constexpr float MIRROR_WIDTH = 24.0f;
constexpr float COMBO_WIDTH = 150.0f;
constexpr float BAR_HEIGHT = 65.0f;  // with all groups on one row
constexpr int SELECTOR_COLUMN = 20;

char save_name[260];  // the save popup's name, kept between uses

// Where a row of the bar ends: short of the help button, which stands on the first.
float row_end() { return float(d3d_wd) - HELP_INSET - ImGui::GetStyle().ItemSpacing.x; }

// The next group of the bar, `width` wide: a gap on from the last one where it
// fits before the row's end, else at the start of a row of its own. On a
// narrow display the bar grows rows rather than losing its last groups under
// the help button or past the display's edge.
void next_group(float width) {
  float x = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + GROUP_GAP;
  if (x + width <= row_end()) ImGui::SameLine(0.0f, GROUP_GAP);
}

struct BarAction {
  unsigned cp;
  const char* name;
  int button;
};
const BarAction HISTORY[] = {{0xF0E2, "Undo", B_undo}, {0xF01E, "Redo", B_redo}};
const BarAction SELECTION[] = {{0xF0FE, "Select all / none", B_sel_all},
                               {0xF0B2, "Select similar", B_similar},
                               {0xF042, "Invert selection", B_invert},
                               {0xF0C4, "Copy selected", B_copy}};
const BarAction FILES[] = {{0xF019, "Save", B_save}, {0xF093, "Load", B_load}, {0xF016, "Start anew", B_new}};
const BarAction SUN[] = {{0xF185, "Move sun", B_move_sun}};

// On the same line at screen x `x`. SameLine's own offset would count from the
// bar's group, which starts a window padding in; the bar's window is at x 0.
void same_line_at(float x) {
  ImGui::SameLine();
  ImGui::SetCursorPosX(x);
}

// A button coloured as on or plain, with "name (key)" while hovered.
bool bar_button(const char* label, const char* name, int button, bool on, ImVec2 size) {
  ImGui::PushStyleColor(ImGuiCol_Button, on ? BUTTON_ON : BUTTON);
  bool clicked = ImGui::Button(label, size);
  ImGui::PopStyleColor();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s (%s)", name, get_button_key_name(button).buf);
  return clicked;
}

// A group of icon buttons side by side; `act` gets the index of each that was
// clicked or, with keys enabled, whose key was released.
template <size_t N, class Act>
void action_group(const BarAction (&group)[N], bool keys, Act&& act) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float width = -style.ItemSpacing.x;
  for (const BarAction& a : group)
    width += ImGui::CalcTextSize(IconGlyph(a.cp).text).x + 2 * style.FramePadding.x + style.ItemSpacing.x;
  next_group(width);
  for (size_t i = 0; i < N; i++) {
    if (i) ImGui::SameLine();
    const BarAction& a = group[i];
    bool clicked = bar_button(IconGlyph(a.cp).text, a.name, a.button, false, ImVec2(0, 0));
    if (clicked || (keys && button_up_imgui(a.button))) act(int(i));
  }
}

const char* tile_name(int i) {
  if (i < 0 || i >= building_tiles.size()) return "???";
  return building_tiles[i].name.ptr();
}
const char* texture_name(int i) {
  if (i < 0 || i >= building_textures.size()) return "???";
  return building_textures[i].name.ptr();
}

// The texture's rectangle of the building atlas at half size.
void texture_image(int i) {
  if (i < 0 || i >= building_textures.size() || !building_atlas) return;
  const BuildingTexture& t = building_textures[i];
  float aw = float(building_atlas_wd), ah = float(building_atlas_ht);
  ImGui::Image(building_atlas, ImVec2(float(t.width / 2), float(t.height / 2)), ImVec2(float(t.atlasX) / aw, float(t.atlasY) / ah),
               ImVec2(float(t.atlasX + t.width) / aw, float(t.atlasY + t.height) / ah));
}

// Each %s of a help paragraph is the key bound to the next button.
void help_text(const char* format, int a = -1, int b = -1) {
  if (a < 0) {
    ImGui::TextWrapped("%s", format);
    return;
  }
  TempString<512> text;
  if (b < 0)
    sformat(text.buf, format, get_button_key_name(a).buf);
  else
    sformat(text.buf, format, get_button_key_name(a).buf, get_button_key_name(b).buf);
  ImGui::TextWrapped("%s", text.buf);
}

// The popups' file lists are 20 lines high where the display has room; on a
// low one they scroll, ending where the popup still fits: ImGui keeps a popup
// a safe-area padding inside the display and cuts off what does not fit.
ImVec2 file_list_size() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float room = ImGui::GetIO().DisplaySize.y - 2 * style.DisplaySafeAreaPadding.y - ImGui::GetCursorPosY() -
                     style.WindowPadding.y;
  return ImVec2(0, std::min(20 * ImGui::GetTextLineHeightWithSpacing(), room));
}

bool escape_pressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true); }

}  // namespace

void BuildingEditorMode::helpWindow() {
  ImGui::SetNextWindowSize(ImVec2(800, 600), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Building Editor Help", &showHelp)) {
    help_text("Hold %s or %s and click to set mirror axis. Height mode sets axis at a corner, Tile and Selection "
              "modes set axis at a cell center.", B_x_mirror, B_z_mirror);
    ImGui::Separator();
    help_text("Press %s to rotate and %s to flip in Paste mode.", B_rotate, B_flip);
    help_text("Press %s to rotate and %s to flip tiles in Tile mode while pointing at them.", B_rotate, B_flip);
    help_text("Click selected tile in Tile mode to fill the selection.");
    help_text("Press %s while pointing at a tile in Tile or Selection mode to pick model and textures from it.",
              B_pick_tile);
    ImGui::Separator();
    help_text("Use %s to select and %s to unselect in Selection mode.", B_lspell, B_rspell);
    help_text("Hold %s while clicking to select/unselect a rectangle from last click position.", B_turbo);
    ImGui::Separator();
    help_text("Height mode edits selection height if there's a selection.");
    help_text("Press %s in Height mode to flatten the selection to the target height.", B_flatten);
    ImGui::Separator();
    help_text("Hold %s to select tiles to place (you can also use drop-downs).", B_sel_tile);
    help_text("Hold %s to select textures to place, click LMB to set top texture and RMB to set side one.", B_sel_tex);
    ImGui::Separator();
    help_text("Land height will be enforced on the selected tiles when placing the building in the game.");
  }
  ImGui::End();
}

void BuildingEditorMode::toolButtons(bool keys) {
  struct ToolButton {
    unsigned cp;
    const char* name;
    int button, tool;
  };
  static const ToolButton tools[4] = {{0xF044, "Edit tiles", B_tile_tool, EditTiles},
                                      {0xF07D, "Edit height", B_ht_tool, EditHeight},
                                      {0xF096, "Select", B_sel_tool, Select},
                                      {0xF24D, "Paste", B_paste_tool, Paste}};
  for (int i = 0; i < 4; i++) {
    if (i) ImGui::SameLine();
    const ToolButton& t = tools[i];
    bool clicked = bar_button(IconGlyph(t.cp).text, t.name, t.button, tool == t.tool, ImVec2(TOOL_SIZE, TOOL_SIZE));
    if (clicked || (keys && button_down_imgui(t.button))) {
      tool = t.tool;
      hoverValid = false;
      rebuildWorld = true;
    }
  }
  // The rest of the bar is one group beside the tools: its rows, the second
  // line among them, start right of them, inside the bar's 65 pixels.
  ImGui::SameLine(0.0f, GROUP_GAP);
  ImGui::BeginGroup();
  if (bar_button("X", "X mirroring", B_x_mirror, mirrorX, ImVec2(MIRROR_WIDTH, 0)) || (keys && button_down_imgui(B_x_mirror)))
    mirrorX = !mirrorX;
  ImGui::SameLine();
  if (bar_button("Z", "Z mirroring", B_z_mirror, mirrorZ, ImVec2(MIRROR_WIDTH, 0)) || (keys && button_down_imgui(B_z_mirror)))
    mirrorZ = !mirrorZ;
}

void BuildingEditorMode::actionButtons(bool keys) {
  action_group(HISTORY, keys, [&](int i) { i ? redo() : undo(); });
  action_group(SELECTION, keys, [&](int i) {
    switch (i) {
      case 0: return selectAllNone();
      case 1: return selectSimilar();
      case 2: return invertSelection();
      default: return copySelected();
    }
  });
  action_group(FILES, keys, [&](int i) {
    if (i < 2) {
      ImGui::OpenPopup(i ? "BELoadPopup" : "BESavePopup");
      popupOpen = true;
      return;
    }
    startAnew();
    fileName = String();
  });
  action_group(SUN, keys, [&](int) { moveSun = !moveSun; });
}

// A drop-down over `count` names, drawn as ImGui's combo. While it is open it
// is one of the editor's popups: neither the bar under it nor the world behind
// takes the mouse, the keys are not the editor's, and Escape closes it alone,
// where it opened the game menu.
bool BuildingEditorMode::dropDown(const char* label, int* current, int count, const char* (*name)(int)) {
  const char* preview = *current >= 0 && *current < count ? name(*current) : nullptr;
  if (!ImGui::BeginCombo(label, preview)) return false;
  popupOpen = true;
  for (int i = 0; i < count; i++) {
    ImGui::PushID(i);
    if (ImGui::Selectable(name(i), i == *current)) *current = i;
    if (i == *current) ImGui::SetItemDefaultFocus();
    ImGui::PopID();
  }
  closeOnEscape();
  ImGui::EndCombo();
  return true;
}

// The combos are 150 wide where they fit; short of room they share what is
// left of the row, down to twice their height, before they take a row.
bool BuildingEditorMode::lookCombos() {
  const float spacing = ImGui::GetStyle().ItemSpacing.x, least = 2 * ImGui::GetFrameHeight();
  next_group(3 * least + 2 * spacing);
  float room = row_end() - ImGui::GetCursorPosX() - 2 * spacing;
  ImGui::PushItemWidth(std::clamp(room / 3, least, COMBO_WIDTH));
  bool open = dropDown("##Tile", &curTile, building_tiles.size(), tile_name);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Current tile");
  const char* labels[2] = {"##TopTex", "##SideTex"};
  const char* tips[2] = {"Current top texture", "Current side texture"};
  int* current[2] = {&curTopTex, &curSideTex};
  for (int k = 0; k < 2; k++) {
    ImGui::SameLine();
    open = dropDown(labels[k], current[k], building_textures.size(), texture_name) || open;
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::TextUnformatted(tips[k]);
      texture_image(*current[k]);
      ImGui::EndTooltip();
    }
  }
  ImGui::PopItemWidth();
  return open;
}

void BuildingEditorMode::hoverReadout(const Matrix44& cam) {
  bool free = isAppActive && isMouseOver() && !selectorOpen && !cameraMode && !popupOpen &&
              !ImGui::IsAnyItemHovered() && !ImGui::IsAnyItemActive() &&
              !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow);
  if (!free) {
    hoverValid = false;
    return;
  }
  float mx, my;
  getMousePos(&mx, &my);
  __m128 origin, direction;
  building_editor_mouse_ray(cam, mx, my, float(d3d_wd), float(d3d_ht), get_camera_fov(), origin, direction);
  if (tool == EditTiles || tool == Select)
    pickCell(origin, direction, shown_land());
  else
    pickCorner(origin, direction, tool == EditHeight);
  if (!hoverValid) return;
  same_line_at(380);
  ImGui::Text("%d", hoverX);
  same_line_at(430);
  ImGui::Text("%d", hoverZ);
  if (tool == EditHeight || tool == Paste) {
    same_line_at(480);
    ImGui::Text("Height: %.2f", scheme->getHeight(hoverX, hoverZ));
    return;
  }
  BuildingCell c = scheme->getCell(hoverX, hoverZ);
  if (!c.tile) return;
  const float columns[4] = {480, 520, 670, 820};
  const char* texts[4] = {orient_names[c.orientation], tile_name(int(c.tile) - 1), texture_name(int(c.topTexture)),
                          texture_name(int(c.sideTexture))};
  for (int k = 0; k < 4; k++) {
    same_line_at(columns[k]);
    ImGui::TextUnformatted(texts[k]);
  }
}

void BuildingEditorMode::topBar(const Matrix44& cam, bool keys) {
  ImGui::PushStyleColor(ImGuiCol_WindowBg, BAR_BACKGROUND);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(ImGui::GetIO().DisplaySize.x, barHeight));
  ImGui::Begin("BETopBar", nullptr, BAR_FLAGS);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, BUTTON_HOVERED);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, BUTTON_PRESSED);
  const float firstRow = ImGui::GetCursorPosY();
  toolButtons(keys);
  actionButtons(keys);
  const bool dropDownOpen = lookCombos();
  // Each row of the group past its first adds its height to the bar.
  const float secondLine = ImGui::GetCursorPosY();
  barHeight = BAR_HEIGHT + secondLine - (firstRow + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y);
  ImGui::SetCursorPos(ImVec2(float(d3d_wd) - HELP_INSET, firstRow));
  if (bar_button(IconGlyph(0xF059).text, "", -1, showHelp, ImVec2(0, 0))) showHelp = !showHelp;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Learn about some obscure features");
  ImGui::SetCursorPos(ImVec2(260, secondLine));
  ImGui::Text("%d selected", countSelected());
  hoverReadout(cam);
  if (!fileName.empty()) {
    same_line_at(float(d3d_wd) - 12.0f - ImGui::CalcTextSize(fileName.ptr()).x);
    ImGui::TextUnformatted(fileName.ptr());
  }
  ImGui::EndGroup();
  bool loadOpen = loadPopup();
  bool saveOpen = !loadOpen && savePopup();
  if (!loadOpen && !saveOpen && !dropDownOpen) popupOpen = false;
  ImGui::PopStyleColor(2);
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

void BuildingEditorMode::listFiles() {
  if (!fileList) fileList = PHYSFS_enumerateFiles("buildings");
}

bool BuildingEditorMode::closeOnEscape() {
  if (!escape_pressed()) return false;
  clear_input();
  ImGui::CloseCurrentPopup();
  closeFileList = true;
  return true;
}

bool BuildingEditorMode::loadPopup() {
  ImVec2 centre(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f);
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopup("BELoadPopup")) return false;
  popupOpen = true;
  listFiles();
  ImGui::TextUnformatted("Load building scheme");
  if (ImGui::BeginListBox("##files", file_list_size())) {
    for (char** f = fileList; f && *f; f++)
      if (ImGui::Selectable(*f)) {
        loadScheme(*f);
        ImGui::CloseCurrentPopup();
        break;
      }
    ImGui::EndListBox();
  }
  closeOnEscape();
  ImGui::EndPopup();
  return true;
}

bool BuildingEditorMode::savePopup() {
  ImVec2 centre(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f);
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopup("BESavePopup")) return false;
  popupOpen = true;
  if (!fileList) {
    listFiles();
    snprintf(save_name, sizeof save_name, "%s", fileName.ptr());
  }
  ImGui::TextUnformatted("Save building scheme");
  // The name is typed at once and replaces the one offered.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  bool enter = ImGui::InputText("##input", save_name, sizeof save_name,
                                ImGuiInputTextFlags_CharsNoBlank | ImGuiInputTextFlags_EnterReturnsTrue |
                                    ImGuiInputTextFlags_AutoSelectAll);
  ImGui::SameLine();
  if (ImGui::Button("Save") || enter) {
    if (save_name[0]) saveScheme(save_name);
    closeFileList = true;
    ImGui::CloseCurrentPopup();
  }
  if (ImGui::BeginListBox("##files", file_list_size())) {
    for (char** f = fileList; f && *f; f++)
      if (ImGui::Selectable(*f)) snprintf(save_name, sizeof save_name, "%s", *f);
    ImGui::EndListBox();
  }
  closeOnEscape();
  ImGui::EndPopup();
  return true;
}

// Buttons in columns of 20; the one that is current coloured as on.
template <class Current, class Click>
static void selector_buttons(int count, const char* (*name)(int), Current&& current, Click&& click) {
  ImGui::BeginGroup();
  for (int i = 0; i < count; i++) {
    if (i && i % SELECTOR_COLUMN == 0) {
      ImGui::EndGroup();
      ImGui::SameLine();
      ImGui::BeginGroup();
    }
    ImGui::PushID(i);
    ImGui::PushStyleColor(ImGuiCol_Button, current(i) ? BUTTON_ON : BUTTON);
    ImGui::Button(name(i), ImVec2(150, 0));
    ImGui::PopStyleColor();
    click(i);
    ImGui::PopID();
  }
  ImGui::EndGroup();
}

void BuildingEditorMode::selectors() {
  bool tiles = button_state_imgui(B_sel_tile), textures = !tiles && button_state_imgui(B_sel_tex);
  selectorOpen = tiles || textures;
  if (!selectorOpen) return;
  cameraMode = false;
  ImVec2 centre(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f);
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::Begin(tiles ? "BETileSelector" : "BETexSelector", nullptr, BAR_FLAGS | ImGuiWindowFlags_AlwaysAutoResize);
  if (tiles) {
    selector_buttons(
        building_tiles.size(), tile_name, [&](int i) { return i == curTile; },
        [&](int i) {
          if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) curTile = i;
        });
  } else {
    selector_buttons(
        building_textures.size(), texture_name, [&](int i) { return i == curTopTex || i == curSideTex; },
        [&](int i) {
          if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) curTopTex = i;
          if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) curSideTex = i;
          if (!ImGui::IsItemHovered()) return;
          ImGui::BeginTooltip();
          ImGui::Text("%dx%d", building_textures[i].width, building_textures[i].height);
          texture_image(i);
          ImGui::EndTooltip();
        });
  }
  ImGui::End();
}

void BuildingEditorMode::messageWindow() {
  if (messageTime <= -0.5f) return;
  float alpha = building_editor_message_alpha(messageTime);
  ImVec2 size = ImGui::CalcTextSize(message.ptr());
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0.6f * alpha));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, alpha));
  ImGui::SetNextWindowPos(ImVec2((float(d3d_wd) - size.x - 50.0f) * 0.5f, 300.0f));
  ImGui::SetNextWindowSize(ImVec2(size.x + 50.0f, size.y + 10.0f));
  ImGui::Begin("BEScreenMessage", nullptr, MESSAGE_FLAGS);
  ImGui::SetCursorPos(ImVec2(25, 5));
  ImGui::TextUnformatted(message.ptr());
  ImGui::End();
  ImGui::PopStyleColor(2);
}

static const int MOUSE_BUTTONS[2] = {B_lspell, B_rspell};

// A press made while a popup or drop-down is open is the click that closes it:
// that button is the popup's until it is let go, its release included, in
// whatever frames the press, the hold and the release come. The popup closes
// at the press, so from the next frame on nothing else says whose the button is.
void BuildingEditorMode::notePopupClicks() {
  for (int i = 0; i < 2; i++)
    if (popupOpen && button_down_imgui(MOUSE_BUTTONS[i])) popupClick[i] = true;
}

void BuildingEditorMode::endPopupClicks() {
  for (int i = 0; i < 2; i++)
    if (!button_state_imgui(MOUSE_BUTTONS[i])) popupClick[i] = false;
}

// What the tools read of this frame's buttons, through ImGui's key state; a
// popup's click is none of theirs.
BuildingEditorButtons BuildingEditorMode::frameButtons() const {
  BuildingEditorButtons b;
  b.lmbPressed = button_down_imgui(B_lspell), b.rmbPressed = button_down_imgui(B_rspell);
  b.lmbHeld = button_state_imgui(B_lspell), b.rmbHeld = button_state_imgui(B_rspell);
  b.lmbReleased = button_up_imgui(B_lspell), b.rmbReleased = button_up_imgui(B_rspell);
  if (popupClick[0]) b.lmbPressed = b.lmbHeld = b.lmbReleased = false;
  if (popupClick[1]) b.rmbPressed = b.rmbHeld = b.rmbReleased = false;
  b.xMirrorHeld = button_state_imgui(B_x_mirror), b.zMirrorHeld = button_state_imgui(B_z_mirror);
  b.turboHeld = button_state_imgui(B_turbo);
  b.rotateReleased = button_up_imgui(B_rotate), b.flipReleased = button_up_imgui(B_flip);
  return b;
}

void BuildingEditorMode::beforeRender() {
  if (cameraMode) update_free_cam_look(time_dt);
  Matrix44 cam;
  calc_free_cam_tm(&cam, time_dt);
  bool keys = isAppActive && !popupOpen && !cameraMode;
  notePopupClicks();
  if (showHelp) helpWindow();
  topBar(cam, keys);
  if (button_up_imgui(B_devcam)) set_game_mode(dev_mode);
  if (isAppActive && !popupOpen && !ImGui::IsAnyItemActive() && button_down_imgui(B_editcam)) {
    cameraMode = !cameraMode;
    if (cameraMode) reset_cam_bank();
  }
  if (keys) {
    selectors();
    if (button_up_imgui(B_pick_tile)) pickTile();
    if (button_up_imgui(B_flatten)) flatten();
    if (isMouseOver() && !selectorOpen && !ImGui::IsAnyItemHovered() && !ImGui::IsAnyItemActive()) {
      view.clipTm = prev_glob_tm;
      view.width = d3d_wd, view.height = d3d_ht;
      toolActions(frameButtons());
      if (moveCursor) setMousePos(float(cursorX), float(cursorY));
      moveCursor = false;
    }
  }
  endPopupClicks();
  messageWindow();
  if (gameobj_func_table.game_menu_before_render) gameobj_func_table.game_menu_before_render();
  drop_input_events();
}
