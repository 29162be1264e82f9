/*
 * Checks how mesh files are loaded, shared, refused and reloaded, by writing files into a scratch
 * directory and reading the resulting Mesh back field by field. Most tests start from one valid
 * file built in memory and then damage or alter it, while a hand-written byte table checks the
 * same layout without that builder. Loaded meshes live in the global mesh_cache, and file-change
 * reloads also depend on the global changed_files, so both are emptied after each test. Several
 * tests read the log, and clear it first where an older message could satisfy or spoil a search.
 */
#include "mesh.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dx9_fixture.h"
#include "fileNotify.h"
#include "misc/qy_streams.h"

namespace {

// A mesh file built field by field: two textures, one record, two elements,
// three vertices of 8 bytes and one triangle.
struct MeshFile {
  // Holds only what follows the 8-byte header; tests edit it directly before calling file().
  std::string body;
  void u8(int v) { body += char(v); }
  // Copies the value in the host's byte order, which has to be little-endian to agree with the
  // hand-written table below.
  void u32(uint32_t v) { body.append(reinterpret_cast<const char*>(&v), 4); }
  // A name is a length byte, the characters and a terminating zero that the length leaves out:
  // "tree" takes 6 bytes and stores 4.
  void name(const std::string& s) {
    u8(int(s.size()));
    body += s;
    body += '\0';
  }
  // The size field is computed from the body as it stands now, so a body shortened beforehand
  // still gets a matching header. To make the header disagree with the body, cut the finished
  // string instead.
  std::string file(uint32_t version = MESH_FILE_VERSION) const {
    std::string f;
    f.append(reinterpret_cast<const char*>(&version), 4);
    uint32_t size = uint32_t(body.size());
    f.append(reinterpret_cast<const char*>(&size), 4);
    return f + body;
  }
};

// The body comes to 124 bytes, the file to 132. Keep the shader name first and the indices last:
// tests patch body[1] as the name's first letter and find the indices by counting back from the
// end.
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
  // Copied as raw memory, so VDeclElem has to be exactly 6 bytes, without padding, for the two to
  // fill 12.
  const VDeclElem elems[2] = {{0, 0, 2, 0, 0}, {4, 0, 5, 2, 0}};
  m.body.append(reinterpret_cast<const char*>(elems), 12);
  m.u32(8);
  m.u32(3);
  m.u32(1);
  // 3 vertices times the stride of 8 give 24 bytes; they have to agree with the counts written
  // just above.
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
  // The cache is emptied before the base fixture is torn down, so no mesh or buffer outlives the
  // test that loaded it and the cache sizes expected by the next test start from zero.
  void TearDown() override {
    free_all_meshes();
    changed_files.clear();
    Dx9Test::TearDown();
  }
};

// A mesh file laid out byte by byte from the format's table, independently of
// the builder above: one texture, one record, two elements, three vertices of
// 16 bytes and one triangle.
const uint8_t golden_bytes[] = {
    0x00, 0x02, 0x03, 0x14,                          // version
    0x83, 0x00, 0x00, 0x00,                          // body size 131
    4, 'r', 'o', 'c', 'k', 0,                        // shader
    4, 'I', 'n', 's', 't', 0,                        // renderer class
    1, 4, 'm', 'o', 's', 's', 0,                     // one texture name
    1, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,  // one record
    0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0,  // bounds 1, -2,
    0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x41,  // 0.5, 8
    2, 0x00, 0x00, 0, 3, 0, 0,                       // position, float3, at 0
    0x0C, 0x00, 0, 5, 2, 0,                          // colour at 12
    16, 0, 0, 0,                                     // stride
    3, 0, 0, 0,                                      // vertices
    1, 0, 0, 0,                                      // triangles
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0, 0, 2, 0, 1, 0,                                // indices
};
// Header plus body: names and texture list 19, record list 17, bounds 16, element list 13, three
// counts 12, vertices 48 and indices 6 make 131.
static_assert(sizeof golden_bytes == 8 + 131);

TEST_F(Meshes, GoldenBytes) {
  write_mesh("rock.r3d", std::string(reinterpret_cast<const char*>(golden_bytes), sizeof golden_bytes));
  Mesh* m = get_mesh("rock.r3d", true);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->shader, "rock");
  EXPECT_STREQ(m->renderClass, "Inst");
  ASSERT_EQ(m->textures.size(), 1);
  EXPECT_STREQ(m->textures[0], "moss");
  ASSERT_EQ(m->records.size(), 1);
  EXPECT_EQ(m->records[0].bytes[0], 0x10);
  EXPECT_EQ(m->records[0].bytes[15], 0x1F);
  EXPECT_EQ((std::vector<float>(m->bounds, m->bounds + 4)), (std::vector<float>{1, -2, 0.5f, 8}));
  ASSERT_EQ(m->vsd.size(), 2);
  EXPECT_EQ((std::vector<int>{m->vsd[0].offset, m->vsd[0].stream, m->vsd[0].type, m->vsd[0].usage}),
            (std::vector<int>{0, 0, 3, 0}));
  EXPECT_EQ((std::vector<int>{m->vsd[1].offset, m->vsd[1].stream, m->vsd[1].type, m->vsd[1].usage}),
            (std::vector<int>{12, 0, 5, 2}));
  EXPECT_EQ(m->stride, 16);
  EXPECT_EQ(m->numVertices, 3);
  EXPECT_EQ(m->numTriangles, 1);
  // 3 vertices of 16 bytes; the index buffer is 3 indices of 2 bytes.
  EXPECT_EQ(m->vb->size, 48);
  EXPECT_EQ(m->ib->size, 6);
}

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
  // 3 vertices of 4 bytes, then one triangle whose zero indices all name vertex 0, so only the
  // lists are unusual here.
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
  // load_mesh makes a separate object even when the name is cached; the cache neither grows here
  // nor shrinks when that object is freed.
  Mesh* own = load_mesh("Shared.r3d", true);
  EXPECT_NE(own, a);
  EXPECT_EQ(mesh_cache.size(), 1);
  free_mesh(own);
  // The first release only lowers the count from 2 to 1; the entry leaves the cache with the
  // second.
  free_mesh(a);
  EXPECT_EQ(mesh_cache.size(), 1);
  free_mesh(b);
  EXPECT_EQ(mesh_cache.size(), 0);
  free_mesh(nullptr);
}

TEST_F(Meshes, DamagedFilesAreRefused) {
  std::string good = golden().file();
  std::string wrongVersion = golden().file(MESH_FILE_VERSION + 1);
  // The header still promises 124 body bytes while 123 follow, so the read fails at offset 8,
  // where the body starts.
  std::string shortBody = good.substr(0, good.size() - 1);
  MeshFile counts = golden();
  counts.body.resize(counts.body.size() - 1);  // bodySize matches, the indices do not fit
  // The three vertices are 0..2; the indices are the file's last six bytes.
  auto index = [&](int slot, uint16_t v) {
    std::string f = good;
    memcpy(&f[f.size() - 6 + 2 * slot], &v, 2);
    return f;
  };
  // The reported offset is that of the bad index within the whole file: 126 for slot 0 and 130 for
  // slot 2 of this 132-byte file.
  auto index_at = [&](int slot) { return "(offset " + std::to_string(good.size() - 6 + 2 * slot) + ")"; };
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"version off by one", wrongVersion, "Invalid mesh file version (offset -1)"},
      {"truncated body", shortBody, "error reading file (offset 8)"},
      {"counts past the body", counts.file(), "mesh body is shorter than its counts (offset -1)"},
      {"no header", "\x00\x02\x03", "error reading file"},
      {"index one past the vertices", index(2, 3), "mesh index names a vertex it does not have " + index_at(2)},
      {"index far past the vertices", index(0, 0xFFFF), "mesh index names a vertex it does not have " + index_at(0)},
  };
  for (const Case& c : cases) {
    // Without this, a message left by an earlier case could satisfy the searches below, since the
    // cases share one file name.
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
  // With true as the second argument a failed load ends the process with code 100 instead of
  // returning null. EXPECT_EXIT runs it in a child process and matches the text as a regular
  // expression, hence the escaped parentheses.
  EXPECT_EXIT(get_mesh("bad.r3d", true), ::testing::ExitedWithCode(100),
              "Error reading mesh file 'bad.r3d':\nInvalid mesh file version \\(offset -1\\)");
}

TEST_F(Meshes, ReloadKeepsTheObject) {
  write_mesh("re.r3d", golden().file());
  Mesh* m = get_mesh("re.r3d", true);
  MeshFile other = golden();
  // body[0] is the name's length byte, so index 1 is its first letter.
  other.body[1] = 'T';  // "tree" -> "Tree"
  write_mesh("re.r3d", other.file());
  reload_meshes(true);
  // The reload fills the existing object in place, so pointers handed out earlier stay valid.
  EXPECT_EQ(get_mesh("re.r3d", true), m);
  EXPECT_STREQ(m->shader, "Tree");
  EXPECT_NE(test_log().find("reloading re.r3d"), std::string::npos);
  VBuffer* vb = m->vb;
  write_mesh("re.r3d", golden().file(7));
  reload_meshes(true);
  EXPECT_EQ(m->vb, vb);  // refused before anything was replaced
  MeshFile counts = golden();
  counts.body.resize(counts.body.size() - 1);
  // This version is accepted and the failure comes only at the indices. By then the old contents
  // are partly replaced: the shader name is the new file's and the vertex buffer is gone, so a
  // cached mesh can have a null vb.
  write_mesh("re.r3d", counts.file());
  reload_meshes(true);
  EXPECT_EQ(mesh_cache.size(), 1);
  EXPECT_EQ(m->vb, nullptr);  // released before the body was walked
  EXPECT_STREQ(m->shader, "tree");
}

// The file-change path: a failed reload is logged once per change of the
// file's time and leaves the mesh in the cache.
TEST_F(Meshes, FailedReloadLoggedOncePerChange) {
  write_mesh("watch.r3d", golden().file());
  Mesh* m = get_mesh("watch.r3d", true);
  // Pushed only this once, yet the last reload below still has to pick up the repaired file.
  changed_files.push(String(m->realPath));
  write_mesh("watch.r3d", golden().file(MESH_FILE_VERSION ^ 0x100));
  // Two writes in quick succession can carry the same file time, so the ages 10 and 20 are set
  // explicitly to make each version count as a change.
  set_file_age("watch.r3d", 10);
  clear_test_log();
  reload_meshes(false);
  EXPECT_NE(test_log().find("Error reading mesh file 'watch.r3d':\nInvalid mesh file version"), std::string::npos);
  clear_test_log();
  // The file's time has not moved since the failure, so it is not reported again.
  reload_meshes(false);
  EXPECT_EQ(test_log().find("watch.r3d"), std::string::npos);
  ASSERT_EQ(mesh_cache.size(), 1);
  MeshFile other = golden();
  other.body[1] = 'T';
  write_mesh("watch.r3d", other.file());
  set_file_age("watch.r3d", 20);
  reload_meshes(false);
  EXPECT_STREQ(m->shader, "Tree");
}

}  // namespace
