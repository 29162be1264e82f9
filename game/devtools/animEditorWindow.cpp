/*
 * Draws the curve editor's window and turns its clicks into calls on the curve, file and undo
 * code. anim_editor_imgui is the way in: it toggles the window from the menu and, while it is
 * shown, editor_window lays out the toolbar, the browser, the list of open curves and the
 * viewport, in that order. The browser opens curves, the list makes one of them current through
 * anim_editor_cur_curve, and the toolbar's mode and zoom controls and the viewport work on that
 * one. Names, colours and modes are read from the curves anew each frame. Changes to the window's
 * visibility and pinning are saved at once.
 */
#include "animEditorWindow.h"

#include <algorithm>
#include <cstdio>

#include "animEditorUndo.h"
#include "devTools.h"
#include "devtoolsConfig.h"
#include "iconGlyph.h"
#include "imguiBackend.h"

bool anim_editor_show_browser = true;

namespace {

constexpr const char* HELP_TEXT =
    "Zoom with mouse wheel, Shift/Alt restricts axes.\nDrag view with RMB.\nDrag points with LMB, Shift/Alt restricts "
    "axes.\nCtrl-LMB to add a point.\nCtrl-RMB to remove a point.\nAlt-LMB to edit a point.\nAlt-RMB to cycle a handle "
    "type.\n";
// Indexed by the curve's mode. oob_combo clamps larger values to the last name and offers modes
// from OOB_CONST on, so the blank one is not on offer.
const char* const OOB_NAMES[] = {"", "Const", "Repeat"};
constexpr float TOOL_SIZE = 30, TOOL_GAP = 20;

// Shared by the menus and refilled from the name each frame a menu is open. An active ImGui text
// field keeps its own copy of the text, so the refill does not disturb typing.
char file_rename[260], curve_rename[256];
float picker_reference[4];

void store_setting(const char* name, bool value) {
  get_devtools_config().getOrAddNode("animEditor").setInt(name, value ? 1 : 0);
  save_devtools_config();
}

bool is_open(const ScalarCurve* c) {
  for (const AnimEditorCurve& e : anim_editor_curves)
    if (e.curve == c) return true;
  return false;
}

bool tool_button(unsigned glyph, const char* tip) {
  bool clicked = ImGui::Button(IconGlyph(glyph).text, ImVec2(TOOL_SIZE, TOOL_SIZE));
  // Passed through %s because a percent sign in an undo label would otherwise be read as a format.
  if (tip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
  return clicked;
}

void save_all_curve_files() {
  for (CurveFile* f : get_curve_files()) f->save();
}

void oob_combo(ScalarCurve* c) {
  ImGui::SetNextItemWidth(90);
  if (!ImGui::BeginCombo("##oobMode", OOB_NAMES[std::min<int>(c->oob, OOB_REPEAT)])) return;
  for (uint8_t mode = OOB_CONST; mode <= OOB_REPEAT; mode++)
    if (ImGui::Selectable(OOB_NAMES[mode], c->oob == mode)) set_curve_oob_mode(c, mode);
  ImGui::EndCombo();
}

void toolbar() {
  char browser[16];
  snprintf(browser, sizeof browser, "%s##browser", IconGlyph(anim_editor_show_browser ? 0xF07C : 0xF07B).text);
  if (ImGui::Button(browser, ImVec2(TOOL_SIZE, TOOL_SIZE))) anim_editor_show_browser = !anim_editor_show_browser;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Toggle file & curve browser");
  ImGui::SameLine(0, TOOL_GAP);
  if (tool_button(0xF016, "New curve file")) new_curve_file();
  ImGui::SameLine(0, TOOL_GAP);
  if (tool_button(0xF019, "Save modified curves")) save_all_curve_files();
  ImGui::SameLine();
  if (tool_button(0xF021, "Reload curve files")) reload_curve_files();
  ImGui::SameLine(0, TOOL_GAP);
  char tip[300];
  snprintf(tip, sizeof tip, "Undo %s", anim_editor_undo_label());
  if (tool_button(0xF0E2, tip)) anim_editor_undo();
  ImGui::SameLine();
  snprintf(tip, sizeof tip, "Redo %s", anim_editor_redo_label());
  if (tool_button(0xF01E, tip)) anim_editor_redo();
  float w = ImGui::GetWindowWidth();
  // Looked up after the reload and undo buttons, so that the pointer comes from the list as they
  // left it.
  AnimEditorCurve* cur = current_edited_curve();
  if (cur) {
    // Measured from the right edge: the combo is 90 wide, so it ends at w - 90, 10 short of the
    // zoom button at w - 80.
    ImGui::SameLine(w - 180);
    oob_combo(cur->curve);
  }
  ImGui::SameLine(w - 80);
  if (tool_button(0xF201, nullptr) && cur) zoom_to_curve(*cur);
  ImGui::SameLine(w - 40);
  tool_button(0xF059, HELP_TEXT);
  ImGui::Separator();
}

void new_curve_item(CurveFile* f) {
  char label[300];
  snprintf(label, sizeof label, "%s New curve", IconGlyph(0xF196).text);
  if (ImGui::MenuItem(label)) record_new_curve(add_curve_to_file(f, "unnamed"));
}

bool glyph_item(unsigned glyph, const char* text) {
  char label[64];
  snprintf(label, sizeof label, "%s %s", IconGlyph(glyph).text, text);
  return ImGui::MenuItem(label);
}

// A refused name leaves the menu open with the old name back in the field.
void file_menu(CurveFile* f) {
  if (!ImGui::BeginPopupContextItem("fileMenu")) return;
  snprintf(file_rename, sizeof file_rename, "%s", f->fileName.ptr());
  if (ImGui::InputText("Rename", file_rename, sizeof file_rename, ImGuiInputTextFlags_EnterReturnsTrue) &&
      rename_curve_file(f, file_rename))
    ImGui::CloseCurrentPopup();
  ImGui::Separator();
  new_curve_item(f);
  ImGui::EndPopup();
}

// The clone copies the shape and the out-of-range mode, and gets a colour of its own.
void clone_curve(CurveFile* f, ScalarCurve* c) {
  ScalarCurve* clone = add_curve_to_file(f, c->name.ptr());
  // Shape and mode are set before the clone is opened and recorded, so both steps see it finished.
  clone->segments = c->segments;
  clone->oob = c->oob;
  open_edited_curve(clone, true);
  record_new_curve(clone);
}

void curve_menu(CurveFile* f, ScalarCurve* c) {
  if (!ImGui::BeginPopupContextItem("curveMenu")) return;
  snprintf(curve_rename, sizeof curve_rename, "%s", c->name.ptr());
  if (ImGui::InputText("Rename", curve_rename, sizeof curve_rename, ImGuiInputTextFlags_EnterReturnsTrue)) {
    rename_curve(c, curve_rename);
    ImGui::CloseCurrentPopup();
  }
  ImGui::Separator();
  if (glyph_item(0xF24D, "Clone curve")) clone_curve(f, c);
  new_curve_item(f);
  ImGui::Separator();
  // Runs while curve_leaf and the loop in file_node are still at work. The removed curve stays
  // allocated, so their pointer to it holds.
  if (glyph_item(0xF1F8, "Remove curve")) remove_curve(c);
  ImGui::EndPopup();
}

void curve_leaf(CurveFile* f, ScalarCurve* c) {
  // The pointer as id keeps curves of one name apart and, with the fixed label "curve", preserves
  // the node's identity when the name or its star changes.
  ImGui::PushID(c);
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
  if (is_open(c)) flags |= ImGuiTreeNodeFlags_Selected;
  ImGui::TreeNodeEx("curve", flags, "%s%s", c->name.ptr(), c->changed ? "*" : "");
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) open_edited_curve(c, false);
  curve_menu(f, c);
  ImGui::PopID();
}

void file_node(CurveFile* f) {
  ImGui::PushID(f);
  ImGuiTreeNodeFlags flags = 0;
  for (ScalarCurve* c : f->curves)
    if (is_open(c)) flags = ImGuiTreeNodeFlags_Selected;
  bool open = ImGui::TreeNodeEx("file", flags, "%s%s", f->fileName.ptr(), f->isModified() ? "*" : "");
  file_menu(f);
  if (open) {
    // By index: the menus add and remove curves of this list.
    for (int i = 0; i < f->curves.size(); i++) curve_leaf(f, f->curves[i]);
    ImGui::TreePop();
  }
  ImGui::PopID();
}

void browser() {
  ImGui::BeginChild("FileBrowser", ImVec2(300, 0));
  GenSlice<CurveFile*> files = get_curve_files();
  for (int i = 0; i < files.size(); i++) file_node(files[i]);
  ImGui::EndChild();
  ImGui::SameLine();
}

ImVec4 color_vec(uint32_t argb) {
  // 0xFF336699 becomes (0.2, 0.4, 0.6, 1): the packed order is alpha, red, green, blue, while
  // ImGui's has alpha last.
  return ImVec4(float((argb >> 16) & 255) / 255, float((argb >> 8) & 255) / 255, float(argb & 255) / 255,
                float(argb >> 24) / 255);
}

// Adding a half rounds to the nearest byte, so one that went through color_vec comes back the same
// even if the product falls just short: 50.9999 gives 51.
uint32_t color_byte(float v) { return uint32_t(std::min(std::max(v, 0.0f), 1.0f) * 255 + 0.5f); }

void color_popup(ScalarCurve* c) {
  if (!ImGui::BeginPopup("mypicker")) return;
  ImGui::TextUnformatted(c->name.ptr());
  ImGui::Separator();
  ImVec4 v = color_vec(c->color);
  float col[4] = {v.x, v.y, v.z, v.w};
  if (ImGui::ColorPicker4("##picker", col, ImGuiColorEditFlags_NoAlpha, picker_reference)) {
    // The picker hides alpha, so the old top byte is kept. A change too small to alter a byte
    // leaves u equal to the colour and is not applied.
    uint32_t u = (c->color & 0xFF000000u) | color_byte(col[0]) << 16 | color_byte(col[1]) << 8 | color_byte(col[2]);
    if (u != c->color) set_curve_color(c, D3dColor(u));
  }
  ImGui::EndPopup();
}

void color_button(ScalarCurve* c) {
  if (ImGui::ColorButton("color", color_vec(c->color), ImGuiColorEditFlags_NoTooltip, ImVec2(20, 20))) {
    ImVec4 v = color_vec(c->color);
    // Taken on the click that opens the picker, which shows it as the original colour to return
    // to.
    picker_reference[0] = v.x, picker_reference[1] = v.y, picker_reference[2] = v.z, picker_reference[3] = v.w;
    ImGui::OpenPopup("mypicker");
  }
  color_popup(c);
}

void name_selectable(int i) {
  AnimEditorCurve& e = anim_editor_curves[i];
  char label[300];
  snprintf(label, sizeof label, "%s##name", e.curve->name.ptr());
  if (ImGui::Selectable(label, i == anim_editor_cur_curve, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(140, 20))) {
    if (i != anim_editor_cur_curve) {
      anim_editor_cur_curve = i;
      // Both are element numbers on the curve left behind; kept, they would refer to unrelated
      // points of the new one.
      anim_editor_selection = anim_editor_edited_element = -1;
    }
    if (ImGui::IsMouseDoubleClicked(0)) zoom_to_curve(e);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s > %s", e.curve->getFileName(), e.curve->name.ptr());
}

void edited_list() {
  ImGui::BeginChild("EditedCurves", ImVec2(200, 0));
  ScalarCurve* closing = nullptr;
  for (int i = 0; i < anim_editor_curves.size(); i++) {
    ScalarCurve* c = anim_editor_curves[i].curve;
    ImGui::PushID(c);
    color_button(c);
    ImGui::SameLine();
    name_selectable(i);
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    // Noted here and closed after the loop, since closing changes the list being walked.
    if (ImGui::SmallButton(IconGlyph(0xF00D).text)) closing = c;
    ImGui::PopStyleColor();
    ImGui::PopID();
  }
  ImGui::EndChild();
  if (closing) close_edited_curve(closing);
  ImGui::SameLine();
}

void editor_window() {
  // Begin clears show_anim_editor when the close button is clicked, so the value from before tells
  // whether there is a change to store.
  bool shown = show_anim_editor;
  ImGui::SetNextWindowSize(ImVec2(800, 600), ImGuiCond_FirstUseEver);
  // In the bottom right corner, clear of the console that opens top left.
  ImVec2 display = ImGui::GetIO().DisplaySize;
  // 800 by 600 with a margin of 10: a 1920 x 1080 display puts the corner at (1110, 470), while a
  // small one stops at (0, 20).
  ImGui::SetNextWindowPos(ImVec2(std::max(0.0f, display.x - 810), std::max(20.0f, display.y - 610)),
                          ImGuiCond_FirstUseEver);
  ImGuiWindowFlags flags = pin_anim_editor ? ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize : 0;
  if (ImGui::Begin("Curve editor", &show_anim_editor, flags)) {
    if (ImGui::WindowPinning(&pin_anim_editor)) store_setting("pinEditorWindow", pin_anim_editor);
    toolbar();
    if (anim_editor_show_browser) browser();
    edited_list();
    anim_editor_viewport_imgui();
    anim_editor_point_editor();
  }
  ImGui::End();
  if (show_anim_editor != shown) store_setting("showAnimEditor", show_anim_editor);
}

}  // namespace

void anim_editor_imgui(int place) {
  if (place == DevTools_ToolsMenu && ImGui::MenuItem("Curve editor", nullptr, show_anim_editor)) {
    show_anim_editor = !show_anim_editor;
    store_setting("showAnimEditor", show_anim_editor);
  }
  if (place != DevTools_Main) return;
  // Files nothing has used yet are listed as the window opens.
  static bool listed = false;
  // Loads on the frame the window goes from hidden to shown, so closing and reopening it loads the
  // folder again.
  if (show_anim_editor && !listed) load_curve_folder(CURVE_FOLDER);
  listed = show_anim_editor;
  if (show_anim_editor) editor_window();
}
