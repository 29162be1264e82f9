// The universe viewer's pan and zoom rules and the world icon's vertices,
// without a device: the behaviour runs on a bare viewer element and the icons
// go into a batch that is never drawn.
#include <gtest/gtest.h>

#include <cstring>

#include "guiEvents.h"
#include "guiProperty.h"
#include "renderBatch.h"
#include "uniViewer.h"

namespace {

// A viewer 400 pixels wide over a map of 1000 x 600 units, one pixel per unit.
struct Viewer : UniViewerElement {
  int relayouts = 0;
  Viewer() {
    scale = make_vec4(1, 1, 0, 0);
    origin = make_vec4(0, 0, 0, 0);
    minX = 0, minY = 0, maxX = 1000, maxY = 600;
    centerX = 500, centerY = 300;
    viewSize = 400;
    dragX = dragY = 0;
    dragZooms = false;
  }
  void relayout(int) override { relayouts++; }
};

NewGuiInputEvent input(int type, float x, float y, int flags = 0, int wheel = 0) {
  InputEvent e{};
  e.x = x, e.y = y, e.flags = flags, e.wheel = wheel;
  return NewGuiInputEvent(e, type);
}

int send(UniViewerBehavior& b, Viewer& v, NewGuiInputEvent e) { return b.handleEvent(e, &v, 0); }

TEST(UniViewer, ZoomKeepsTheViewSizeInBounds) {
  // The new size is size x (1 + amount), held between 160 and twice the larger range: 400 x 1.5 =
  // 600, while 1500 x 2 = 3000 comes down to 2000. With a range of 50 the ceiling would be 100,
  // and the 160 stands.
  struct Case {
    float size, amount, range, expected;  // range: both pan ranges
  } cases[] = {
      {400, 0.5f, 1000, 600},    {400, -0.9f, 1000, 160},  // 0.1 x 400 = 40, raised to 160
      {400, -5.0f, 1000, 160},   {1500, 1.0f, 1000, 2000}, // twice the larger range
      {400, 0.0f, 50, 160},      // ranges under 80: the floor wins over the ceiling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    Viewer v;
    v.viewSize = c.size, v.maxX = v.maxY = c.range;
    zoom_uni_viewer(v, 500, 300, c.amount);
    EXPECT_FLOAT_EQ(v.viewSize, c.expected);
    EXPECT_GE(v.centerX, v.minX);
    EXPECT_LE(v.centerX, v.maxX);
    EXPECT_EQ(v.relayouts, 1);
  }
}

TEST(UniViewer, ZoomKeepsThePointUnderTheCursor) {
  Viewer v;
  // The cursor is 200 right of the centre, which moves 100 left, 200 x 0.5; in y the cursor is on
  // the centre and nothing moves.
  zoom_uni_viewer(v, 700, 300, 1.0f);  // size 400 -> 800, k = 0.5
  EXPECT_FLOAT_EQ(v.centerX, 400);
  EXPECT_FLOAT_EQ(v.centerY, 300);
}

TEST(UniViewer, DraggingPansWithinThePanLimits) {
  UniViewerBehavior b;
  Viewer v;
  EXPECT_EQ(send(b, v, input(GUI_EV_BUTTON_DOWN, 100, 100)), GUI_HANDLED);
  EXPECT_TRUE(get_gui_bool(&v, GP_PRESSED));
  send(b, v, input(GUI_EV_MOUSE_MOVE, 130, 90));
  // The map follows the pointer, so the centre goes the other way: dx 30 gives 500 - 30, dy -10
  // gives 300 + 10.
  EXPECT_FLOAT_EQ(v.centerX, 470);
  EXPECT_FLOAT_EQ(v.centerY, 310);
  send(b, v, input(GUI_EV_MOUSE_MOVE, 2000, -2000));
  EXPECT_FLOAT_EQ(v.centerX, 0);
  EXPECT_FLOAT_EQ(v.centerY, 600);
  send(b, v, input(GUI_EV_BUTTON_UP, 2000, -2000));
  EXPECT_FALSE(get_gui_bool(&v, GP_PRESSED));
  send(b, v, input(GUI_EV_MOUSE_MOVE, 0, 0));
  EXPECT_FLOAT_EQ(v.centerX, 0);  // no longer dragging

  // The right button zooms instead, by the drag's (dy - dx).
  send(b, v, input(GUI_EV_BUTTON_DOWN, 100, 100, INPUT_RBUTTON));
  send(b, v, input(GUI_EV_MOUSE_MOVE, 100, 200));
  // dy - dx = 100 acts as an amount of +1: 400 x 2 = 800.
  EXPECT_FLOAT_EQ(v.viewSize, 800);
  NewGuiEvent reset(GUI_EV_RESET);
  // The right button was not released, so the reset itself has to clear the pressed state; it
  // still reports the event as not handled.
  EXPECT_EQ(b.handleEvent(reset, &v, 0), GUI_NOT_HANDLED);
  EXPECT_FALSE(get_gui_bool(&v, GP_PRESSED));
}

TEST(UniViewer, WheelZoomsAndAScalelessViewerIgnoresTheMouse) {
  UniViewerBehavior b;
  Viewer v;
  send(b, v, input(GUI_EV_WHEEL, 500, 300, 0, -5));  // amount +1
  EXPECT_FLOAT_EQ(v.viewSize, 800);
  Viewer blank;
  blank.scale = make_vec4(0, 0, 0, 0);
  // With a working scale this wheel step would shrink the view to 240, and the drag below would
  // move the centre to 460.
  send(b, blank, input(GUI_EV_WHEEL, 500, 300, 0, 2));
  send(b, blank, input(GUI_EV_BUTTON_DOWN, 10, 10));
  send(b, blank, input(GUI_EV_MOUSE_MOVE, 50, 50));
  EXPECT_FLOAT_EQ(blank.viewSize, 400);
  EXPECT_FLOAT_EQ(blank.centerX, 500);
}

// 28 bytes a vertex, so six of them make the 168 expected below; the field order must match the
// batch's data, which is copied straight in.
struct IconVertex {
  float x, y, u, v;
  uint32_t c0, c1, c2;
};

TEST(WorldIcon, VerticesCoverTheIconWithItsColours) {
  // e is half the drawn square: size + 1, or size + 3 with a third colour, so 4 gives 5 or 7.
  struct Case {
    float size;
    uint32_t c3;
    float e;
    uint8_t alpha;
  } cases[] = {{1, 0, 2, 253}, {4, 0, 5, 191}, {4, 0x80FF0000, 7, 191}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    RenderBatch batch;
    render_world_icon(batch, 100, 50, c.size, 0xFF123456, 0xFF00FF00, c.c3);
    ASSERT_EQ(batch.groups.num, 1);
    RenderBatch::Element* el = batch.groups[0].first;
    EXPECT_EQ(el->bytes, 168);
    EXPECT_EQ(el->primCount, 2);
    EXPECT_FLOAT_EQ(el->rect.x0, 100 - c.e);
    EXPECT_FLOAT_EQ(el->rect.y1, 50 + c.e);
    IconVertex v[6];
    memcpy(v, el->vertices(), sizeof v);
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    // u and v reach 1 at the icon's own size and go past it in the margin: 5 / 4 = 1.25 at the
    // corner.
    float k = c.e / c.size;
    for (int i = 0; i < 6; i++) {
      EXPECT_FLOAT_EQ(v[i].x, 100 + corners[i][0] * c.e);
      EXPECT_FLOAT_EQ(v[i].y, 50 + corners[i][1] * c.e);
      EXPECT_FLOAT_EQ(v[i].u, corners[i][0] * k);
      EXPECT_FLOAT_EQ(v[i].v, corners[i][1] * k);
      EXPECT_EQ(v[i].c0, 0xFF00FF00u);
      // The first colour passed lands in c1 with its alpha byte replaced by one that depends on
      // the size.
      EXPECT_EQ(v[i].c1, uint32_t(c.alpha) << 24 | 0x123456u);
      EXPECT_EQ(v[i].c2, c.c3);
    }
  }
  RenderBatch none;
  render_world_icon(none, 100, 50, 0, 0xFF123456, 0xFF00FF00, 0);
  render_world_icon(none, 100, 50, -3, 0xFF123456, 0xFF00FF00, 0);
  EXPECT_EQ(none.groups.num, 0);
}

}  // namespace
