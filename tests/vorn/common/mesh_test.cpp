#include "mesh.h"

#include <fstream>

#include "dx9_fixture.h"
#include "misc/qy_streams.h"

namespace {

// A mesh file built field by field: two textures, one record, two elements,
// three vertices of 8 bytes and one triangle.
struct MeshFile {
  std::string body;
  void u8(int v) { body += char(v); }
  void u32(uint32_t v) { body.append(reinterpret_cast<const char*>(&v), 4); }
  void name(const std::string& s) {
    u8(int(s.size()));
    body += s;
    body += '\0';
  }
  std::string file(uint32_t version = MESH_FILE_VERSION) const {
    std::string f;
    f.append(reinterpret_cast<const char*>(&version), 4);
    uint32_t size = uint32_t(body.size());
    f.append(reinterpret_cast<const char*>(&size), 4);
    return f + body;
  }
};

MeshFile golden() {
  MeshFile m;
  m.name("tree");
  m.name("InstancedTree");
  m.u8(2);
  m.name("bark");
  m.name("leaves");
  m.u8(1);
  for (int i = 0; i < 16; i++) m.u8(0x10 + i);
  const float bounds[4] = {1, 2, 3, 4};
  m.body.append(reinterpret_cast<const char*>(bounds), 16);
  m.u8(2);
  const VDeclElem elems[2] = {{0, 0, 2, 0, 0}, {4, 0, 5, 2, 0}};
  m.body.append(reinterpret_cast<const char*>(elems), 12);
  m.u32(8);
  m.u32(3);
  m.u32(1);
  for (int i = 0; i < 24; i++) m.u8(i);
  const uint16_t indices[3] = {0, 1, 2};
  m.body.append(reinterpret_cast<const char*>(indices), 6);
  return m;
}

void write_mesh(const std::string& name, const std::string& bytes) {
  std::ofstream(scratch_dir() + name, std::ios::binary) << bytes;
}

class Meshes : public Dx9Test {
 protected:
  void TearDown() override {
    free_all_meshes();
    Dx9Test::TearDown();
  }
};

TEST_F(Meshes, GoldenFile) {
  write_mesh("tree.r3d", golden().file());
  Mesh* m = get_mesh("tree.r3d", true);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->shader, "tree");
  EXPECT_STREQ(m->renderClass, "InstancedTree");
  ASSERT_EQ(m->textures.size(), 2);
  EXPECT_STREQ(m->textures[0], "bark");
  EXPECT_STREQ(m->textures[1], "leaves");
  ASSERT_EQ(m->records.size(), 1);
  EXPECT_EQ(m->records[0].bytes[15], 0x1F);
  EXPECT_EQ(m->bounds[3], 4.0f);
  ASSERT_EQ(m->vsd.size(), 2);
  EXPECT_EQ(m->vsd[1].offset, 4);
  EXPECT_EQ(m->vsd[1].usage, 2);
  EXPECT_EQ(m->stride, 8);
  EXPECT_EQ(m->numVertices, 3);
  EXPECT_EQ(m->numTriangles, 1);
  EXPECT_EQ(m->vb->size, 24);
  EXPECT_EQ(m->ib->size, 6);
  EXPECT_EQ(m->refcount, 1);
  EXPECT_STREQ(m->name, "tree.r3d");
  EXPECT_GT(m->modTime, 0);
  EXPECT_EQ(std::string(m->realPath.ptr()), scratch_dir() + "tree.r3d");
}

TEST_F(Meshes, EmptyListsStayEmpty) {
  MeshFile m;
  m.name("s");
  m.name("c");
  m.u8(0);
  m.u8(0);
  m.body.append(16, '\0');
  m.u8(0);
  m.u32(4);
  m.u32(3);
  m.u32(1);
  m.body.append(12 + 6, '\0');
  write_mesh("bare.r3d", m.file());
  Mesh* mesh = get_mesh("bare.r3d", true);
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(mesh->textures.empty());
  EXPECT_TRUE(mesh->records.empty());
  EXPECT_TRUE(mesh->vsd.empty());
}

TEST_F(Meshes, SharedIgnoringCaseAndFreedOnLastUse) {
  write_mesh("Shared.r3d", golden().file());
  Mesh* a = get_mesh("Shared.r3d", true);
  Mesh* b = get_mesh("SHARED.R3D", true);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refcount, 2);
  Mesh* own = load_mesh("Shared.r3d", true);
  EXPECT_NE(own, a);
  EXPECT_EQ(mesh_cache.size(), 1);
  free_mesh(own);
  free_mesh(a);
  EXPECT_EQ(mesh_cache.size(), 1);
  free_mesh(b);
  EXPECT_EQ(mesh_cache.size(), 0);
  free_mesh(nullptr);
}

TEST_F(Meshes, DamagedFilesAreRefused) {
  std::string good = golden().file();
  std::string wrongVersion = golden().file(MESH_FILE_VERSION + 1);
  std::string shortBody = good.substr(0, good.size() - 1);
  MeshFile counts = golden();
  counts.body.resize(counts.body.size() - 1);  // bodySize matches, the indices do not fit
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"version off by one", wrongVersion, "Invalid mesh file version (offset -1)"},
      {"truncated body", shortBody, "error reading file (offset 8)"},
      {"counts past the body", counts.file(), "mesh body is shorter than its counts (offset -1)"},
      {"no header", "\x00\x02\x03", "error reading file"},
  };
  for (const Case& c : cases) {
    clear_test_log();
    write_mesh("bad.r3d", c.bytes);
    EXPECT_EQ(get_mesh("bad.r3d", false), nullptr) << c.what;
    EXPECT_NE(test_log().find("Error reading mesh file 'bad.r3d':\n"), std::string::npos) << c.what;
    EXPECT_NE(test_log().find(c.message), std::string::npos) << c.what << ": " << test_log();
  }
  EXPECT_EQ(get_mesh("absent.r3d", false), nullptr);
  EXPECT_NE(test_log().find("Can't open file (offset -1)"), std::string::npos);
  EXPECT_TRUE(mesh_cache.empty());
  write_mesh("bad.r3d", wrongVersion);
  EXPECT_EXIT(get_mesh("bad.r3d", true), ::testing::ExitedWithCode(100),
              "Error reading mesh file 'bad.r3d':\nInvalid mesh file version \\(offset -1\\)");
}

TEST_F(Meshes, ReloadKeepsTheObject) {
  write_mesh("re.r3d", golden().file());
  Mesh* m = get_mesh("re.r3d", true);
  MeshFile other = golden();
  other.body[1] = 'T';  // "tree" -> "Tree"
  write_mesh("re.r3d", other.file());
  reload_meshes(true);
  EXPECT_EQ(get_mesh("re.r3d", true), m);
  EXPECT_STREQ(m->shader, "Tree");
  EXPECT_NE(test_log().find("reloading re.r3d"), std::string::npos);
  VBuffer* vb = m->vb;
  write_mesh("re.r3d", golden().file(7));
  reload_meshes(true);
  EXPECT_EQ(m->vb, vb);  // refused before anything was replaced
  MeshFile counts = golden();
  counts.body.resize(counts.body.size() - 1);
  write_mesh("re.r3d", counts.file());
  reload_meshes(true);
  EXPECT_EQ(mesh_cache.size(), 1);
  EXPECT_EQ(m->vb, nullptr);  // released before the body was walked
  EXPECT_STREQ(m->shader, "tree");
}

}  // namespace
