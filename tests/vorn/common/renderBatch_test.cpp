/*
 * Checks how a batch gathers elements into groups by state, and how drawing those groups drives
 * the states. The grouping tests run without the device fixture: add() returns storage, the test
 * fills it and then reads the groups back. The drawing tests use a Direct3D 9 device, where
 * render() goes through the groups in order, handing begin() the state of the group before and
 * then calling end(). Recording states log these calls in the shared events list, which has to be
 * emptied before a run whose log is compared.
 */
#include "renderBatch.h"

#include <fstream>
#include <vector>

#include "d3d_render.h"
#include "d3d_shaders.h"
#include "dx9_fixture.h"
#include "dynVB.h"

namespace {

// The grouping tests tell these two apart by address alone and never render them, so null shaders,
// declarations and textures are enough.
StdRenderBatchState S(nullptr, nullptr, 12, nullptr), T(nullptr, nullptr, 12, nullptr);

struct Add {
  BaseRenderBatchState* state;
  BatchRect rect;
  const char* name;
};

// Each group as its state's letter and its elements' names in drawing order.
std::vector<std::string> groups_of(RenderBatch& b, const std::vector<Add>& adds) {
  std::vector<std::string> out;
  for (const RenderBatch::Group& g : b.groups) {
    std::string s = g.state == &S ? "S:" : "T:";
    // The first byte of each element's vertices is the name the test stored there, so following
    // the list spells out the drawing order.
    for (RenderBatch::Element* e = g.first; e; e = e->next)
      s += *reinterpret_cast<const char*>(e->vertices());
    out.push_back(s);
  }
  (void)adds;
  return out;
}

struct GroupCase {
  const char* what;
  std::vector<Add> adds;
  std::vector<std::string> groups;
};

// An element may move back to an earlier group of its state only if it overlaps no element of the
// groups in between, since it would then be drawn beneath something it should cover. The edge
// cases fix a lopsided rule: with B at x 20 to 30, a C starting at 30 counts as overlapping, but a
// C ending at 20 does not. With two far elements, C at 40 to 50 lies inside the T group's union of
// 20 to 70 but touches neither B nor D, so it still joins A.
TEST(RenderBatchGroups, Scenarios) {
  const GroupCase cases[] = {
      {"separate rects merge", {{&S, {0, 0, 10, 10}, "A"}, {&T, {20, 0, 30, 10}, "B"}, {&S, {40, 0, 50, 10}, "C"}},
       {"S:AC", "T:B"}},
      {"overlap keeps order", {{&S, {0, 0, 10, 10}, "A"}, {&T, {20, 0, 30, 10}, "B"}, {&S, {25, 5, 35, 15}, "C"}},
       {"S:A", "T:B", "S:C"}},
      {"between two far elements",
       {{&S, {0, 0, 10, 10}, "A"}, {&T, {20, 0, 30, 10}, "B"}, {&T, {60, 0, 70, 10}, "D"},
        {&S, {40, 0, 50, 10}, "C"}},
       {"S:AC", "T:BD"}},
      {"starts on the right edge", {{&S, {0, 0, 10, 10}, "A"}, {&T, {20, 0, 30, 10}, "B"}, {&S, {30, 0, 40, 10}, "C"}},
       {"S:A", "T:B", "S:C"}},
      {"starts on the top edge", {{&S, {0, 0, 10, 10}, "A"}, {&T, {20, 0, 30, 10}, "B"}, {&S, {20, 10, 30, 20}, "C"}},
       {"S:A", "T:B", "S:C"}},
      {"ends on the left edge", {{&S, {0, 0, 10, 10}, "A"}, {&T, {20, 0, 30, 10}, "B"}, {&S, {10, 0, 20, 10}, "C"}},
       {"S:AC", "T:B"}},
      {"ends on the bottom edge", {{&S, {0, 0, 10, 10}, "A"}, {&T, {20, 10, 30, 20}, "B"}, {&S, {20, 0, 30, 10}, "C"}},
       {"S:AC", "T:B"}},
      {"same state in a row", {{&S, {0, 0, 10, 10}, "A"}, {&S, {5, 5, 15, 15}, "B"}}, {"S:AB"}},
      {"joins the newest group of its state",
       {{&S, {0, 0, 10, 10}, "A"}, {&T, {0, 0, 10, 10}, "B"}, {&S, {0, 0, 10, 10}, "C"}, {&T, {50, 50, 60, 60}, "D"},
        {&S, {70, 70, 80, 80}, "E"}},
       {"S:A", "T:BD", "S:CE"}},
  };
  for (const GroupCase& c : cases) {
    RenderBatch b(1024);
    for (const Add& a : c.adds) {
      auto* v = static_cast<char*>(b.add(a.state, a.rect, 16, 1));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 16, 0u);
      *v = a.name[0];
    }
    EXPECT_EQ(groups_of(b, c.adds), c.groups) << c.what;
  }
}

TEST(RenderBatchGroups, GroupRectIsTheUnion) {
  RenderBatch b;
  b.add(&S, {0, 5, 10, 10}, 8, 1);
  b.add(&S, {-4, 0, 3, 20}, 8, 1);
  ASSERT_EQ(b.groups.size(), 1);
  const BatchRect r = b.groups[0].rect;
  EXPECT_EQ(r.x0, -4);
  EXPECT_EQ(r.y0, 0);
  EXPECT_EQ(r.x1, 10);
  EXPECT_EQ(r.y1, 20);
}

// Twenty elements of 100 bytes take 2000 bytes, far more than the 256 given to the constructor. An
// unchanged total after clear(), and again after equal adds, shows that the arena reuses its
// memory instead of growing.
TEST(RenderBatchGroups, ClearKeepsTheBlocks) {
  RenderBatch b(256);
  for (int i = 0; i < 20; i++) b.add(&S, {0, 0, 1, 1}, 100, 1);
  int size = b.arena.totalSize();
  b.clear();
  EXPECT_TRUE(b.groups.empty());
  EXPECT_EQ(b.arena.totalSize(), size);
  for (int i = 0; i < 20; i++) b.add(&T, {0, 0, 1, 1}, 100, 1);
  EXPECT_EQ(b.arena.totalSize(), size);
}

// What the states saw while a batch was drawn.
std::vector<std::string> events;

// Logs each call and passes it on to the standard state, so the drawing still takes place. The
// cast of prev holds only while all states in the batch are of this class.
class RecordingState : public StdRenderBatchState {
 public:
  const char* name;
  RecordingState(const char* n, Shader* s, IDirect3DVertexDeclaration9* d) : StdRenderBatchState(s, d, 12, nullptr), name(n) {}
  void begin(const BaseRenderBatchState* prev) override {
    auto* p = static_cast<const RecordingState*>(prev);
    events.push_back(std::string("begin ") + name + " after " + (p ? p->name : "none"));
    StdRenderBatchState::begin(prev);
  }
  void end() override {
    events.push_back(std::string("end ") + name + " with " + std::to_string(common_vb_writer.count));
    StdRenderBatchState::end();
  }
};

class BatchRender : public Dx9Test {
 protected:
  Shader* shader = nullptr;
  void SetUp() override {
    Dx9Test::SetUp();
    std::ifstream in(FONT_SHADER_SOURCE, std::ios::binary);
    write_text_file("font.sh", std::string(std::istreambuf_iterator<char>(in), {}));
    shader = create_shader("font.sh", nullptr);
    init_common_vb_writer(4, 0x10000);
    events.clear();
  }
  void TearDown() override {
    close_common_vb_writer();
    destroy_shader(shader);
    Dx9Test::TearDown();
  }
};

const VDeclElem quad_elems[] = {{0, 0, 6, 0, 0}, {4, 0, 5, 2, 0}, {8, 0, 6, 3, 0}, {0, 255, 0, 0, 0}};

// At 12 bytes a vertex, 72 bytes are 6 vertices or 2 triangles. The third element overlaps b's, so
// it can't join the first group and opens a new one for a; the fourth has the state of that last
// group and joins it, giving 4 + 2 = 6 at its end.
TEST_F(BatchRender, GroupsInOrderWithTheirPredecessor) {
  IDirect3DVertexDeclaration9* decl = get_vdecl(quad_elems);
  RecordingState a("a", shader, decl), b("b", shader, decl);
  RenderBatch batch;
  memset(batch.add(&a, {0, 0, 4, 4}, 72, 2), 0, 72);
  memset(batch.add(&b, {2, 2, 6, 6}, 72, 2), 0, 72);
  memset(batch.add(&a, {3, 3, 5, 5}, 144, 4), 0, 144);
  memset(batch.add(&a, {20, 20, 25, 25}, 72, 2), 0, 72);
  batch.render();
  const std::vector<std::string> expected = {"begin a after none", "end a with 2", "begin b after a", "end b with 2",
                                             "begin a after b",    "end a with 6"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(common_vb_writer.startPtr, nullptr);
  events.clear();
  batch.render();  // the batch itself does not change
  EXPECT_EQ(events, expected);
}

// What the device has bound: vertex shader, declaration, stage-0 texture.
struct Bound {
  IDirect3DVertexShader9* vs;
  IDirect3DVertexDeclaration9* decl;
  IDirect3DBaseTexture9* tex;
  bool operator==(const Bound&) const = default;
};

// The device's Get calls add a reference to what they return. It is dropped at once, because the
// pointers serve only for comparison.
Bound bound_now() {
  Bound b{};
  d3d->GetVertexShader(&b.vs);
  d3d->GetVertexDeclaration(&b.decl);
  d3d->GetTexture(0, &b.tex);
  if (b.vs) b.vs->Release();
  if (b.decl) b.decl->Release();
  if (b.tex) b.tex->Release();
  return b;
}

// begin() decides by comparing its own pointers with those of prev, not with what the device has
// bound. The stray bindings make this visible: whatever begin() skips stays stray, and whatever it
// sets shows up in the result.
TEST_F(BatchRender, BeginBindsOnlyWhatDiffers) {
  const VDeclElem other_elems[] = {{0, 0, 3, 0, 0}, {0, 255, 0, 0, 0}};
  IDirect3DVertexDeclaration9* decl = get_vdecl(quad_elems);
  IDirect3DVertexDeclaration9* other = get_vdecl(other_elems);
  Texture* t1 = create_texture(4, 4, TEXFMT_A8R8G8B8, 1);
  Texture* t2 = create_texture(4, 4, TEXFMT_A8R8G8B8, 1);
  BaseRenderBatchState x(shader, decl, 12, t1), same(shader, decl, 12, t1), newTexture(shader, decl, 40, t2),
      noShader(nullptr, decl, 12, t1);
  const Bound stray{nullptr, other, nullptr};
  struct Case {
    const char* what;
    BaseRenderBatchState* state;
    const BaseRenderBatchState* prev;
    Bound want;
  };
  const Case cases[] = {
      {"first group binds all", &same, nullptr, {shader->vs, decl, t1->tex}},
      {"equal pointers bind nothing", &same, &x, stray},
      {"the same state again binds nothing", &x, &x, stray},
      {"only the texture differs", &newTexture, &x, {nullptr, other, t2->tex}},
      {"only the shader differs", &x, &noShader, {shader->vs, other, nullptr}},
  };
  for (const Case& c : cases) {
    set_shader(nullptr);  // stray bindings that no state of the table has all of
    set_vdecl(other);
    set_texture(0, nullptr);
    c.state->begin(c.prev);
    EXPECT_EQ(bound_now(), c.want) << c.what;
    c.state->end();
  }
  release_texture(t1);
  release_texture(t2);
}

TEST_F(BatchRender, ElementLargerThanTheBufferIsFatal) {
  IDirect3DVertexDeclaration9* decl = get_vdecl(quad_elems);
  RecordingState a("a", shader, decl);
  RenderBatch batch;
  // One 12-byte vertex more than the 0x10000 bytes the writer was set up with. add() accepts it;
  // the size is checked only in render(), which ends the process, so that call runs in a death
  // test.
  batch.add(&a, {0, 0, 1, 1}, 0x10000 + 12, 1);
  EXPECT_EXIT(batch.render(), ::testing::ExitedWithCode(100), "batch vertex buffer is not large enough");
}

}  // namespace
