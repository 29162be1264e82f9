// The sample schemes the build writes into the program's folder name only
// tiles and textures that the build's tile folder holds, so none of them is
// drawn with a stand-in; every channel file there has its texture's size, so
// the loader takes it instead of skipping it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "misc/qy_memStreams.h"
#include "schemeTables.h"

namespace fs = std::filesystem;

namespace {

// Tiles are the meshes' names, textures the pictures' (a "@" suffix names a
// channel file of the texture before it).
void set_tables_from_tile_folder(const fs::path& folder) {
  using namespace HeightmapRenderer;
  building_tiles.clear();
  building_textures.clear();
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string stem = e.path().stem().string();
    if (e.path().extension() == ".r3d") building_tiles.push().name = stem.c_str();
    if (e.path().extension() == ".png" && stem.find('@') == std::string::npos)
      building_textures.push().name = stem.c_str();
  }
}

TEST(SampleSchemes, EveryTileAndTextureTheyNameExists) {
  set_tables_from_tile_folder(fs::path(PROGRAM_DIR) / "btiles");
  int schemes = 0;
  for (const auto& e : fs::directory_iterator(fs::path(PROGRAM_DIR) / "buildings")) {
    if (e.path().extension() != ".bld") continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    MemInputStream in(bytes.data(), int(bytes.size()));
    BuildingScheme scheme;
    EXPECT_TRUE(scheme.load(in)) << e.path();
    schemes++;
  }
  EXPECT_GT(schemes, 0) << "no sample schemes in " << PROGRAM_DIR;
}

// Width and height from a PNG file's header chunk (big-endian at bytes 16 and 20).
std::pair<int, int> png_size(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  uint8_t head[24] = {};
  f.read(reinterpret_cast<char*>(head), sizeof head);
  auto word = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
  return {word(16), word(20)};
}

TEST(SampleTextures, EveryChannelFileHasItsTexturesSize) {
  const fs::path folder = fs::path(PROGRAM_DIR) / "btiles";
  int channelFiles = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string stem = e.path().stem().string();
    const size_t at = stem.find('@');
    if (e.path().extension() != ".png" || at == std::string::npos) continue;
    EXPECT_EQ(png_size(e.path()), png_size(folder / (stem.substr(0, at) + ".png"))) << stem;
    channelFiles++;
  }
  EXPECT_GT(channelFiles, 0) << "no channel files in " << folder;
}

}  // namespace
