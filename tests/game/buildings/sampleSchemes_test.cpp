// The sample schemes the build writes into the program's folder name only
// tiles and textures that the build's tile folder holds, so none of them is
// drawn with a stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

}  // namespace
