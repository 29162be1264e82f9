/*
 * Drives the dynamic vertex writer through its cycle of start, reserve, commit and flush, and
 * checks which draws come out and which buffer of the ring is current afterwards. A recording
 * callback takes the place of real drawing, so the bookkeeping is tested without a picture; the
 * last case draws instanced squares and reads their pixels back. A run opened by start has to end
 * with flush(true) before the writer may be started again, re-initialised or closed.
 */
#include "dynVB.h"

#include <vector>

#include "d3d_render.h"
#include "d3d_shaders.h"
#include "dx9_fixture.h"
#include "font_frame.h"

namespace {

struct Draw {
  int count, arg, buffer;
  bool operator==(const Draw&) const = default;
};
std::vector<Draw> draws;
DynVBWriter* watched;

// Reads the writer's cur during the callback, while it still names the buffer being drawn; the
// writer moves on only afterwards.
void record_draw(int count, int arg) { draws.push_back({count, arg, watched->cur}); }

class Writer : public Dx9Test {
 protected:
  static constexpr int kItem = 72, kBuffer = 2 * kItem;
  DynVBWriter w;

  void SetUp() override {
    Dx9Test::SetUp();
    draws.clear();
    // draws and watched outlive a single test, so both are set afresh before the writer can call
    // back.
    watched = &w;
    w.init(kBuffer, 4);
  }
  void TearDown() override {
    // close() is fatal while a run is open, so a test that calls start must end with flush(true).
    w.close();
    Dx9Test::TearDown();
  }
  // Each item is 72 bytes committed as 2 elements, so a full buffer of two items is drawn with a
  // count of 4.
  void append(int items = 1) {
    for (int i = 0; i < items; i++) {
      uint8_t* p = w.reserve(kItem);
      ASSERT_NE(p, nullptr);
      memset(p, i, kItem);
      w.commit(kItem, 2);
    }
  }
};

TEST_F(Writer, FlushWithoutItemsKeepsTheBufferLocked) {
  w.start(record_draw, 4, 0, 12);
  uint8_t* start = w.startPtr;
  w.flush(false);
  EXPECT_EQ(w.startPtr, start);
  EXPECT_EQ(w.cur, 0);
  EXPECT_TRUE(draws.empty());
  // Ends the run, or close() in TearDown would fail its assertion.
  w.flush(true);
}

TEST_F(Writer, FinalFlushOnIdleOrEmptyWriter) {
  w.flush(true);
  EXPECT_TRUE(draws.empty());
  w.start(record_draw, 4, 0, 12);
  w.flush(true);
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(w.cur, 0);
  EXPECT_EQ(w.startPtr, nullptr);
  EXPECT_EQ(w.writePos, nullptr);
  EXPECT_EQ(w.renderFunc, nullptr);
}

// Two items of 72 bytes fill the 144-byte buffer to the last byte without a draw. Only the third
// item forces one, and it lands in buffer 1.
TEST_F(Writer, ItemsFillingABufferExactlyStayTogether) {
  w.start(record_draw, 4, 0, 12);
  append(2);
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(w.bytesWritten(), kBuffer);
  append(1);
  ASSERT_EQ(draws, (std::vector<Draw>{{4, 4, 0}}));
  EXPECT_EQ(w.cur, 1);
  EXPECT_EQ(w.bytesWritten(), kItem);
  w.flush(true);
  EXPECT_EQ(draws, (std::vector<Draw>{{4, 4, 0}, {2, 4, 1}}));
  EXPECT_EQ(w.cur, 2);
}

TEST_F(Writer, RingWrapsAfterTheFourthBuffer) {
  w.start(record_draw, 7, 1, 40);
  append(9);
  w.flush(true);
  // Nine items make 18 elements: four full buffers of 4, then 2 in buffer 0 again. The last flush
  // leaves cur at 1.
  const std::vector<Draw> expected = {{4, 7, 0}, {4, 7, 1}, {4, 7, 2}, {4, 7, 3}, {2, 7, 0}};
  EXPECT_EQ(draws, expected);
  EXPECT_EQ(w.cur, 1);
}

TEST_F(Writer, MidwayFlushMovesOn) {
  w.start(record_draw, 4, 0, 12);
  append(1);
  w.flush(false);
  EXPECT_EQ(draws, (std::vector<Draw>{{2, 4, 0}}));
  EXPECT_NE(w.startPtr, nullptr);
  EXPECT_EQ(w.cur, 1);
  EXPECT_EQ(w.count, 0);
  // Nothing was committed since the midway flush, so ending the run adds no second draw.
  w.flush(true);
  EXPECT_EQ(draws.size(), 1u);
}

TEST_F(Writer, MisuseIsFatal) {
  w.start(record_draw, 4, 0, 12);
  // EXPECT_EXIT runs its statement in a child process, so the run opened above is still open here
  // for the next two checks and for the flush that ends it.
  EXPECT_EXIT(w.start(record_draw, 4, 0, 12), ::testing::ExitedWithCode(100), "failed ASSERT\\(!startPtr\\)");
  EXPECT_EXIT(w.init(64, 2), ::testing::ExitedWithCode(100), "failed ASSERT\\(!startPtr\\)");
  EXPECT_EXIT(w.close(), ::testing::ExitedWithCode(100), "failed ASSERT\\(!startPtr\\)");
  w.flush(true);
  DynVBWriter empty;
  EXPECT_EXIT(empty.start(record_draw, 4, 0, 12), ::testing::ExitedWithCode(100),
              "failed ASSERT\\(!vbufs.empty\\(\\)\\)");
}

// Instances of a 4 x 4 pixel square: the model on stream 0, each instance's
// pixel offset and colour on stream 1 through the writer.
const char instance_shader[] = R"(
float4 pixelToClip : register(c16);
struct VsOut {
  float4 pos : POSITION;
  float4 col : COLOR0;
};
#ifdef VSH
VsOut vsh(float4 p : POSITION, float4 offset : TEXCOORD1, float4 c : COLOR0) {
  VsOut o;
  o.pos = float4((p.xy + offset.xy) * pixelToClip.xy + pixelToClip.zw, 0.5, 1);
  o.col = c;
  return o;
}
#endif
#ifdef PSH
float4 psh(VsOut i) : COLOR0 { return i.col; }
#endif
)";

struct Instance {
  int16_t x, y;
  uint32_t colour;
};

const Instance squares[] = {{0, 0, 0xFFFF0000}, {8, 4, 0xFF00FF00}, {20, 10, 0xFF0000FF}};
DynVBWriter* instance_writer;
UINT freq_after_draw;

void draw_squares() {
  set_back_buffer_target();
  clear_view_color(0xFF808080);
  set_cull_mode(0);
  set_zenable(false);
  instance_writer->start(dyn_vb_draw_instanced, 0x40002, 1, int(sizeof(Instance)));
  for (const Instance& in : squares) {
    memcpy(instance_writer->reserve(int(sizeof in)), &in, sizeof in);
    instance_writer->commit(int(sizeof in), 1);
  }
  instance_writer->flush(true);
  // Read before set_instancing(0) can change it. Two squares fill the first buffer and the third
  // goes alone into the second, so the last draw leaves a count of 1.
  d3d->GetStreamSourceFreq(0, &freq_after_draw);
  set_instancing(0);
  set_cull_mode(1);
  set_zenable(true);
}

using InstancedFrame = FontFrameTest;

TEST_F(InstancedFrame, InstancesDrawnPerBuffer) {
  write_text_file("instances.sh", instance_shader);
  Shader* shader = create_shader("instances.sh", nullptr);
  ASSERT_NE(shader, nullptr);
  // The second and third entries follow the layout of Instance on stream 1: x and y at byte 0, the
  // colour at byte 4. The entry with stream 255 ends the list.
  const VDeclElem elems[] = {{0, 0, 6, 0, 0}, {0, 1, 6, 3, 1}, {4, 1, 5, 2, 0}, {0, 255, 0, 0, 0}};
  VBuffer* model = create_vbuf(16, BUF_STATIC);
  const int16_t corners[8] = {0, 0, 4, 0, 4, 4, 0, 4};
  memcpy(lock_vbuf(model, 0, 0), corners, sizeof corners);
  unlock_vbuf(model);
  IBuffer* indices = create_ibuf(6, BUF_STATIC);
  const uint16_t tris[6] = {0, 1, 2, 0, 2, 3};
  memcpy(lock_ibuf(indices, 0, 0), tris, sizeof tris);
  unlock_ibuf(indices);
  DynVBWriter w;
  w.init(2 * int(sizeof(Instance)), 4);  // two instances a buffer: two draws
  instance_writer = &w;
  set_shader(shader);
  set_vdecl(get_vdecl(elems));
  // The offsets shift the square a quarter pixel left and up, because Direct3D 9 has pixel centres
  // at whole coordinates. The edges at x = 0 and 4 fall at -0.25 and 3.75, so exactly columns 0 to
  // 3 are covered, with no edge on a centre.
  const float toClip[4] = {2.0f / W, 2.0f / H, -1 - 0.5f / W, -1 + 0.5f / H};
  set_vs_consts(16, toClip, 1);
  set_vbuf(0, model, 0, 4);
  set_ibuf(indices);
  render(draw_squares);
  EXPECT_EQ(w.cur, 2);
  EXPECT_EQ(freq_after_draw, D3DSTREAMSOURCE_INDEXEDDATA | 1u);  // the last draw's count stays set
  for (const Instance& in : squares) {
    EXPECT_EQ(at(in.x, in.y), in.colour) << in.x;
    EXPECT_EQ(at(in.x + 3, in.y + 3), in.colour) << in.x;
    // One pixel diagonally past the far corner must still be background, which fixes the size at 4
    // x 4.
    EXPECT_EQ(at(in.x + 4, in.y + 4), 0xFF808080u) << in.x;
  }
  w.close();
  release_vbuf(model);
  release_ibuf(indices);
  destroy_shader(shader);
}

}  // namespace
