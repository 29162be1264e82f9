/*
 * Takes shaders through their whole life: compiled from source or loaded from a cache file, shared
 * by reference count, reloaded when a source changes, and freed. Each test writes its own source
 * into the scratch folder and then watches the log, the cache file's bytes and the shader record
 * to see which path was taken. File times decide whether a cache is stale, so the tests set them
 * by hand. The compiler can be taken away by an environment variable followed by a restart of the
 * device. Failures at creation end the process, while failures on reload keep the old shaders.
 */
#include "d3d_shaders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "d3dcompiler.h"
#include "dx9_fixture.h"
#include "endRequest.h"
#include "fileNotify.h"
#include "misc/qy_messages.h"
#include "mtask/multiTask.h"
#include "shader_blob.h"
#include "startUpStop.h"

namespace {

// Kept apart from the source so that a shader depends on two files, and a change to the include
// alone can make a cache stale.
const char flat_include[] = "float4 toClip : register(c0);\nfloat4 tint : register(c1);\n";

// VSH and PSH each open one entry point, so a stage is compiled without the other's code. INST
// changes the pixel code, and when it is not defined the preprocessor takes it as 0.
const char flat_source[] = R"(#include "dx9test/flat.inc"
struct V { float4 pos : POSITION; float4 col : COLOR0; };
#ifdef VSH
V vsh(float3 p : POSITION, float4 c : COLOR0) {
  V o;
  o.pos = float4(p.xy * toClip.xy + toClip.zw, p.z, 1);
  o.col = c;
  return o;
}
#endif
#ifdef PSH
float4 psh(V i) : COLOR0 {
#if INST
  return i.col * tint;
#else
  return i.col;
#endif
}
#endif
)";

// A list of strings closed by an empty one. A string that begins with a space is the value of the
// name before it, so this reads as INST with the value 1.
const char inst_defines[] = "INST\0 1\0";  // the literal adds the final NUL

class Shaders : public Dx9Test {
 protected:
  void SetUp() override {
    // The result is not looked at, since the folder is normally there from an earlier test.
    mkdir((scratch_dir() + "dx9test").c_str(), 0755);
    mkdir((scratch_dir() + "cache/dx9test").c_str(), 0755);
    write_text_file("dx9test/flat.inc", flat_include);
    Dx9Test::SetUp();
  }
  void TearDown() override {
    // Variable, change list and message all outlive a test; the variable would leave the next
    // start-up without a compiler.
    unsetenv("QY_NO_SHADER_COMPILER");
    changed_files.clear();
    set_error_message(nullptr);
    Dx9Test::TearDown();
  }
  // A shader file of its own for each test, so caches never carry over.
  std::string shaderFile(const char* name, const char* source = flat_source) {
    std::string path = std::string("dx9test/") + name;
    write_text_file(path, source);
    // The cache's name includes the defines, so both names used with these files are removed. A
    // test with another list would have to remove its own.
    remove((scratch_dir() + "cache/" + path + ".cache").c_str());
    remove((scratch_dir() + "cache/" + path + "@INST@_1.cache").c_str());
    return path;
  }
  void restartWithoutCompiler() {
    // The variable must be set before init_d3d, which is where the compiler is looked for.
    setenv("QY_NO_SHADER_COMPILER", "1", 1);
    ASSERT_TRUE(init_d3d(window, W, H));
  }
};

TEST(ShaderCachePath, SuffixFromEveryStringOfTheList) {
  struct Row {
    const char* file;
    const char* defines;
    int size;
    const char* path;
  };
  // Each string adds '@' and its text, with the characters that are not letters or digits turned
  // into '_', so " 0" becomes "@_0"; the file's own name stays as it is. The size counts every NUL
  // and the closing one: 5 + 3 + 1 = 9 for the INST list, and 1 for a null or empty list.
  const Row rows[] = {
      {"a.sh", nullptr, 1, "cache/a.sh.cache"},
      {"a.sh", "", 1, "cache/a.sh.cache"},
      {"a.sh", "INST\0 1\0", 9, "cache/a.sh@INST@_1.cache"},
      {"fx/b.sh", "NAME\0", 6, "cache/fx/b.sh@NAME.cache"},
      {"c.sh", "A\0 0\0B-2\0x.y\0", 14, "cache/c.sh@A@_0@B_2@x_y.cache"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(std::string(shader_cache_path(r.file, r.defines).ptr()), r.path);
    EXPECT_EQ(define_list_size(r.defines), r.size) << r.path;
  }
}

// A program folder without a cache folder: the first creation makes the
// folders and writes the cache, the next start loads from it.
TEST_F(Shaders, CacheFoldersAreMadeWhenMissing) {
  mkdir((scratch_dir() + "dx9fresh").c_str(), 0755);
  write_text_file("dx9fresh/fresh.sh", flat_source);
  // Takes away the folder that SetUp made as well, so creation has to build the whole path.
  std::filesystem::remove_all(scratch_dir() + "cache");
  Shader* s = create_shader("dx9fresh/fresh.sh", nullptr);
  ASSERT_NE(s, nullptr);
  struct stat st;
  EXPECT_EQ(stat((scratch_dir() + "cache/dx9fresh/fresh.sh.cache").c_str(), &st), 0);
  // The record must be freed first, or the second creation would just share it and never open the
  // cache.
  destroy_shader(s);
  ASSERT_NE(create_shader("dx9fresh/fresh.sh", nullptr), nullptr);
  EXPECT_NE(test_log().find("loaded shader 'dx9fresh/fresh.sh' from cache"), std::string::npos);
}

TEST_F(Shaders, SameFileAndDefinesShareARecord) {
  std::string file = shaderFile("share.sh");
  Shader* a = create_shader(file.c_str(), nullptr);
  ASSERT_NE(a, nullptr);
  // A null list and an empty one count as the same, so this is a second reference to the same
  // record.
  EXPECT_EQ(create_shader(file.c_str(), ""), a);
  EXPECT_EQ(a->refcount, 2);
  Shader* b = create_shader(file.c_str(), inst_defines);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->refcount, 1);
  EXPECT_EQ(find_shader(file.c_str(), inst_defines), b);
  struct stat st;
  EXPECT_EQ(stat((scratch_dir() + "cache/" + file + ".cache").c_str(), &st), 0);
  EXPECT_EQ(stat((scratch_dir() + "cache/" + file + "@INST@_1.cache").c_str(), &st), 0);
  destroy_shader(a);
  // One reference is left after the first destroy, and the second empties the record. Lookups then
  // pass it over, and a third destroy fails the assert because the count is already 0.
  EXPECT_FALSE(a->empty());
  destroy_shader(a);
  EXPECT_TRUE(a->empty());
  EXPECT_EQ(find_shader(file.c_str(), nullptr), nullptr);
  EXPECT_EQ(std::string(a->file.ptr()), file);  // kept until the record is reused
  destroy_shader(nullptr);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(destroy_shader(a), ::testing::ExitedWithCode(100),
              "d3d_shaders.cpp\\([0-9]+\\): failed ASSERT\\(s->refcount>0\\)");
}

// Reads the scratch copy of a virtual file for the compiler's include handler.
class FileInclude final : public ID3DInclude {
 public:
  // Names are taken relative to the scratch folder. The compiler gets a pointer into the string,
  // so the string has to stay alive after Open returns.
  HRESULT Open(D3D_INCLUDE_TYPE, const char* name, const void*, const void** data, UINT* size) override {
    std::string* text = new std::string(read_binary_file(scratch_dir() + name));
    *data = text->data();
    *size = UINT(text->size());
    // The vector holds pointers and not strings because it may move its elements as it grows, and
    // a short string keeps its bytes inside itself. Close frees nothing; the destructor does.
    texts.push_back(text);
    return S_OK;
  }
  HRESULT Close(const void*) override { return S_OK; }
  ~FileInclude() {
    for (std::string* t : texts) delete t;
  }
  std::vector<std::string*> texts;
};

// Gives the reference bytes for the cache test by calling the compiler without the shader code.
// Macros, profile and flags have to match what create_shader uses, or the bytes would differ.
std::string compile_directly(const char* file, const char* entry, const char* profile, const char* stage) {
  std::string source = read_binary_file(scratch_dir() + file);
  D3D_SHADER_MACRO macros[] = {{"INST", " 1"}, {stage, " 1"}, {nullptr, nullptr}};
  FileInclude include;
  ID3DBlob *code = nullptr, *errors = nullptr;
  EXPECT_EQ(D3DCompile(source.data(), source.size(), file, macros, &include, entry, profile, 0x48001, 0, &code,
                       &errors),
            S_OK);
  if (errors) errors->Release();
  // Built with an explicit length, as bytecode contains zero bytes. A failed compile gives an
  // empty string, which the caller checks for.
  std::string bytes = code ? std::string(static_cast<char*>(code->GetBufferPointer()), code->GetBufferSize()) : "";
  if (code) code->Release();
  return bytes;
}

// Copies the number as it lies in memory, which is lowest byte first on the little-endian machines
// this expects.
std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST_F(Shaders, CacheFileLayout) {
  std::string file = shaderFile("gold.sh");
  Shader* s = create_shader(file.c_str(), inst_defines);
  ASSERT_NE(s, nullptr);
  std::string cache = read_binary_file(scratch_dir() + "cache/dx9test/gold.sh@INST@_1.cache");
  // Each stage's compilation opens the source and the include once.
  std::string deps = std::string("dx9test/gold.sh\0dx9test/flat.inc\0dx9test/gold.sh\0dx9test/flat.inc\0\0", 67);
  std::string vs = compile_directly(file.c_str(), "vsh", "vs_3_0", "VSH");
  std::string ps = compile_directly(file.c_str(), "psh", "ps_3_0", "PSH");
  ASSERT_FALSE(vs.empty());
  ASSERT_FALSE(ps.empty());
  // The file is a 16-byte header with the magic number and three block sizes, then the names, the
  // vertex code and the pixel code. The names take 2 * (16 + 17) bytes with their NULs, plus one
  // closing NUL, which makes 67.
  std::string expected = le32(0x20100715) + le32(uint32_t(deps.size())) + le32(uint32_t(vs.size())) +
                         le32(uint32_t(ps.size())) + deps + vs + ps;
  // Spelled out byte by byte, so the order in the file is checked without relying on le32.
  EXPECT_EQ(cache.substr(0, 4), std::string("\x15\x07\x10\x20", 4));
  EXPECT_EQ(cache, expected);
  // Repeats are kept: the source and the include appear once for each of the two stages.
  ASSERT_EQ(s->deps.num, 4);
  EXPECT_EQ(std::string(s->deps[1].name.ptr()), "dx9test/flat.inc");
  EXPECT_EQ(std::string(s->deps[0].realPath.ptr()), scratch_dir() + file);
  EXPECT_GT(s->deps[0].modTime, 0);
  EXPECT_NE(test_log().find("dx9test/gold.sh (vsh):  approximately"), std::string::npos);
  destroy_shader(s);
  clear_test_log();
  s = create_shader(file.c_str(), inst_defines);
  EXPECT_NE(test_log().find("loaded shader 'dx9test/gold.sh' from cache"), std::string::npos);
  EXPECT_EQ(s->deps.num, 4);
}

TEST_F(Shaders, StaleCacheIsRecompiledWithACompilerAndUsedWithout) {
  std::string file = shaderFile("stale.sh");
  std::string cache = "cache/" + file + ".cache";
  // Both sources are dated back before the first creation, so the cache it writes is newer than
  // either.
  set_file_age(file, -200);
  set_file_age("dx9test/flat.inc", -200);
  destroy_shader(create_shader(file.c_str(), nullptr));
  clear_test_log();
  // The record was freed, so this creation has to go to the disk and finds a fresh cache.
  destroy_shader(create_shader(file.c_str(), nullptr));
  EXPECT_NE(test_log().find("loaded shader 'dx9test/stale.sh' from cache"), std::string::npos);
  set_file_age(cache, -100);  // the include is now newer than the cache
  set_file_age("dx9test/flat.inc", -50);
  clear_test_log();
  destroy_shader(create_shader(file.c_str(), nullptr));
  EXPECT_EQ(test_log().find("from cache"), std::string::npos);
  EXPECT_NE(test_log().find("dx9test/stale.sh (psh):"), std::string::npos);
  // The recompile wrote a new cache, so it is dated back again to be older than the include at
  // -50. Without a compiler it must be used all the same.
  set_file_age(cache, -100);
  restartWithoutCompiler();
  clear_test_log();
  Shader* s = create_shader(file.c_str(), nullptr);
  EXPECT_NE(test_log().find("loaded shader 'dx9test/stale.sh' from cache"), std::string::npos);
  // Without a compiler the files' times are not recorded, as no reload could use them.
  EXPECT_EQ(s->deps[0].modTime, 0);
  reload_shaders(true);  // nothing without a compiler
  EXPECT_EQ(test_log().find("reloaded"), std::string::npos);
}

TEST_F(Shaders, DamagedCachesAreCompiledInstead) {
  std::string file = shaderFile("damaged.sh");
  destroy_shader(create_shader(file.c_str(), nullptr));
  std::string path = scratch_dir() + "cache/" + file + ".cache";
  std::string good = read_binary_file(path);
  uint32_t depsBytes;
  // The header's sizes stand at bytes 4 (names), 8 (vertex code) and 12 (pixel code), and the
  // names begin at 16.
  memcpy(&depsBytes, good.data() + 4, 4);
  struct Damage {
    const char* what;
    std::string bytes;
  };
  std::string unterminated = good;
  memset(&unterminated[16], 'x', depsBytes);  // names run past their block
  std::string huge = good;
  // Lowest byte first this is 0x7FFFFFFF, far more than the file holds.
  memcpy(&huge[8], "\xFF\xFF\xFF\x7F", 4);
  std::string split = good;  // the same bytes, the boundary between the two stages moved
  uint32_t vsBytes, psBytes;
  memcpy(&vsBytes, good.data() + 8, 4);
  memcpy(&psBytes, good.data() + 12, 4);
  // The vertex block shrinks to 8 bytes and the pixel block takes over the rest, so the total
  // still fits the file. Only a look at the code blocks themselves can tell.
  uint32_t shortVs = 8, longPs = vsBytes - shortVs + psBytes;
  memcpy(&split[8], &shortVs, 4);
  memcpy(&split[12], &longPs, 4);
  std::string wrapping = good;  // sizes whose 32-bit sum wraps round to the bytes the file holds
  // The two additions of 0x80000000 make 0x100000000 together, which is 0 in 32 bits. The sum
  // therefore looks right unless it is worked out in a wider type.
  uint32_t hugeVs = vsBytes + 0x80000000u, hugePs = psBytes + 0x80000000u;
  memcpy(&wrapping[8], &hugeVs, 4);
  memcpy(&wrapping[12], &hugePs, 4);
  // The pixel block alone damaged, the vertex block intact: four bytes more than
  // its code, or its code cut short by four.
  std::string pixelTail = good + "xxxx", pixelShort = good.substr(0, good.size() - 4);
  // The header is changed along with the bytes, so the sizes agree with the file's length and the
  // check must come from the pixel code itself.
  uint32_t longerPs = psBytes + 4, shorterPs = psBytes - 4;
  memcpy(&pixelTail[12], &longerPs, 4);
  memcpy(&pixelShort[12], &shorterPs, 4);
  const Damage damages[] = {{"magic", "\x16" + good.substr(1)},
                            {"split", split},
                            {"short", good.substr(0, good.size() - 3)},
                            {"sizes", huge},
                            {"names", unterminated},
                            {"wrapping sizes", wrapping},
                            {"pixel tail", pixelTail},
                            {"pixel short", pixelShort}};
  for (const Damage& d : damages) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the shader is created.
    std::ofstream(path, std::ios::binary) << d.bytes;
    // Dated ahead of the sources, so the cache can only be refused for its damage and not for its
    // age.
    set_file_age("cache/" + file + ".cache", 100);
    clear_test_log();
    Shader* s = create_shader(file.c_str(), nullptr);
    EXPECT_FALSE(s->empty()) << d.what;
    EXPECT_EQ(test_log().find("from cache"), std::string::npos) << d.what;
    EXPECT_EQ(read_binary_file(path), good) << d.what;  // written again
    // Freed on each pass, or the next one would share this record and not read its damaged file.
    destroy_shader(s);
  }
}

TEST_F(Shaders, WithoutCompilerOrCacheStartUpIsFatal) {
  std::string file = shaderFile("nocache.sh");
  // shaderFile has removed any cache of this shader, so with the compiler gone too there is
  // nothing left to create it from.
  restartWithoutCompiler();
  EXPECT_NE(test_log().find("no shader compiler"), std::string::npos);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(create_shader(file.c_str(), nullptr), ::testing::ExitedWithCode(100),
              "\n\ncan't create shader from cache for 'dx9test/nocache.sh'\n");
}

TEST_F(Shaders, BrokenSourceIsFatalAtCreation) {
  std::string file = shaderFile("broken.sh", "this is not a shader");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(create_shader(file.c_str(), nullptr), ::testing::ExitedWithCode(100),
              "\n\ncan't create shader from 'dx9test/broken.sh'\n");
}

// Exits 1 when the shader's creation stopped the start-up, 0 when it went on.
void create_shader_in_a_start_up_asked_to_end(const char* file) {
  // Runs in a death test's child. The source is a good one, so exit code 1 can only come from the
  // stop; the state must be complete before the creation is tried.
  main_thread_id = std::this_thread::get_id();
  begin_stoppable_start_up();
  note_end_request();
  try {
    create_shader(file, nullptr);
  } catch (const StartUpStopped&) {
    _exit(1);
  }
  _exit(0);
}

// A close asked for during the start-up stops it before its next shader: each
// shader left would hold the close up by its compile.
TEST_F(Shaders, AStartUpAskedToEndStopsBeforeItsNextShader) {
  std::string file = shaderFile("stopped.sh");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(create_shader_in_a_start_up_asked_to_end(file.c_str()), ::testing::ExitedWithCode(1), "");
}

std::string error_bar() {
  // The text is copied while the lock is held, so the caller's string does not depend on later
  // changes to the message.
  std::lock_guard lock(error_message_mutex);
  return error_message_text.num ? std::string(error_message_text.data) : "";
}

TEST_F(Shaders, ReloadKeepsTheOldPairWhenTheNewSourceFails) {
  std::string file = shaderFile("reload.sh");
  Shader* s = create_shader(file.c_str(), nullptr);
  IDirect3DVertexShader9* oldVs = s->vs;
  IDirect3DPixelShader9* oldPs = s->ps;
  reload_shaders(false);  // nothing changed
  EXPECT_EQ(s->vs, oldVs);
  EXPECT_EQ(test_log().find("reloaded"), std::string::npos);

  write_text_file(file, "float4 psh( : COLOR0 {");
  // A time ahead of the recorded one marks the file as changed.
  set_file_age(file, 50);
  // The change list holds real paths, not the virtual names shaders are created with.
  changed_files.push(String(s->deps[0].realPath));
  set_error_message("an older message");
  // The old pair must survive, the active flag must be cleared in spite of the failure, and the
  // older message must give way to the new errors.
  reload_shaders(false);
  EXPECT_EQ(s->vs, oldVs);
  EXPECT_EQ(s->ps, oldPs);
  EXPECT_FALSE(shader_reload_active);
  std::string bar = error_bar();
  EXPECT_EQ(bar.find("an older message"), std::string::npos);
  EXPECT_NE(bar.find("HLSL 'dx9test/reload.sh', func 'vsh':"), std::string::npos);
  EXPECT_NE(bar.find("FAILED to reload shader 'dx9test/reload.sh'"), std::string::npos);
  EXPECT_NE(test_log().find("FAILED to compile HLSL shader 'dx9test/reload.sh', func 'vsh'"), std::string::npos);
  // Only the source itself: the broken text includes nothing, and the attempt ended at the vertex
  // stage before the pixel stage could open it again.
  EXPECT_EQ(s->deps.num, 1);  // the list the failed attempt built

  write_text_file(file, flat_source);
  // Later than the 50 of the failed attempt, so the file's time has moved on once more.
  set_file_age(file, 60);
  reload_shaders(false);
  EXPECT_NE(test_log().find("reloaded shader 'dx9test/reload.sh'"), std::string::npos);
  EXPECT_NE(s->vs, oldVs);
  EXPECT_EQ(s->deps.num, 4);
  // A reload that works also clears the errors the failed one left in the bar.
  EXPECT_EQ(error_bar(), "");
}

TEST_F(Shaders, CacheWithoutDependenciesIsReloadedEveryTime) {
  std::string file = shaderFile("nodeps.sh");
  destroy_shader(create_shader(file.c_str(), nullptr));
  std::string path = scratch_dir() + "cache/" + file + ".cache";
  std::string cache = read_binary_file(path);
  uint32_t depsBytes;
  memcpy(&depsBytes, cache.data() + 4, 4);
  // Keeps the magic number and the two code sizes, sets the names' size to 1 and leaves only the
  // closing NUL, so the cache is valid but lists no files.
  std::string stripped = cache.substr(0, 4) + le32(1) + cache.substr(8, 8) + std::string(1, '\0') +
                         cache.substr(16 + depsBytes);
  std::ofstream(path, std::ios::binary) << stripped;
  clear_test_log();
  Shader* s = create_shader(file.c_str(), nullptr);
  EXPECT_NE(test_log().find("loaded shader 'dx9test/nodeps.sh' from cache"), std::string::npos);
  EXPECT_EQ(s->deps.num, 0);
  // With no files to compare, the shader cannot be shown to be up to date and counts as changed.
  // The reload compiles it and fills the list, which ends that.
  EXPECT_TRUE(s->needsReload());
  reload_shaders(false);
  EXPECT_NE(test_log().find("reloaded shader 'dx9test/nodeps.sh'"), std::string::npos);
  EXPECT_FALSE(s->needsReload());
}

TEST_F(Shaders, DefineListTooLongIsFatal) {
  std::string file = shaderFile("long.sh");
  std::string defines;
  // Each define takes 9 bytes, such as "NAMEA", NUL, " 1", NUL, so 60 of them and the closing NUL
  // make 541. The length is given because a plain literal would stop at its first NUL.
  for (int i = 0; i < 60; i++) defines += std::string("NAME") + char('A' + i % 26) + std::string("\0 1\0", 4);
  defines += '\0';
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(create_shader(file.c_str(), defines.c_str()), ::testing::ExitedWithCode(100), "failed ASSERT\\(l<BS\\)");
}

}  // namespace
