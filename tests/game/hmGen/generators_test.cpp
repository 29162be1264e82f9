// The terrain generators: pinned results with one and four task threads, and
// the cases their rules single out.
#include <cmath>

#include "genFixture.h"

namespace {

using namespace HeightmapData;

ColorRamp test_ramp() { return make_fade_color_ramp(0.5f, 0.5f, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u); }

const float* land() { return hmap; }

void fill_land(float v) {
  for (int i = 0; i < HMAP_CELLS; i++) hmap[i] = v;
}

// One generator call with the hashes it must leave. A colors value of 0 switches the colour
// comparison with a constant off; the runs with one and four threads are still compared with each
// other.
struct PinnedCase {
  const char* name;
  std::function<void()> run;
  uint64_t land;
  uint64_t colors = 0;  // pinned where a ramp paints
};

TEST_F(GenTest, PinnedResultsWithOneAndFourThreads) {
  // Static, so that the lambdas below can take its address without a capture.
  static const ColorRamp ramp = test_ramp();
  const PinnedCase cases[] = {
      {"fast_noise", [] { addFastNoise(2, 30, &ramp, 200, 0.55f); }, 0x8ebefeffe2eb0bb2ull, 0x4a8423908aa27c84ull},
      {"simplex_noise", [] { addSimplexNoise(0, 40, 4, 5, 0.5f); }, 0x4e6873a32e440207ull},
      {"voronoi_hills", [] { addVoronoiHills(8, 5, 25, 0.8f); }, 0x470ce46b302d08acull},
      {"voronoi_faults", [] { genVoronoiFaults(6, 0, 30, 0.3f, 2, 3, 0.05f); }, 0xba3de476222a91f9ull},
      {"crater", [] { addSimplexNoise(0, 40, 4, 3, 0.5f); genCrater({100.5f, 500}, 40, 0.6f, hmap); }, 0x14a50be5026fcac1ull},
      // Plateaus closer than the 0.1 floor of the blend's height difference.
      {"narrow_faults", [] { genVoronoiFaults(6, 7, 7.05f, 0.3f, 2, 3, 0.05f); }, 0x40c27adc32b56b63ull},
      {"fault", [] { genFault({256, 256}, {1, 0.5f}, 12, 0.5f, 20, &ramp, 255, hmap); }, 0x4f5afb663ca11119ull, 0xd352f75c6f941ebfull},
  };
  // Hashes of the pass made before init_multi_task, which the four-thread pass must reproduce.
  std::vector<std::pair<uint64_t, uint64_t>> serial;
  for (const PinnedCase& c : cases) {
    // Clears the land and seeds both generators again, so that a case's hash doesn't depend on the
    // cases before it.
    fresh();
    c.run();
    serial.push_back({land_hash(), color_hash()});
    // A mismatch prints the new hash in hex, in the form the table above takes, and the run goes
    // on to the pictures and the other cases.
    EXPECT_EQ(land_hash(), c.land) << c.name << ": 0x" << std::hex << land_hash();
    if (c.colors) {
      EXPECT_EQ(color_hash(), c.colors) << c.name << " colours: 0x" << std::hex << color_hash();
    }
    write_land_picture((std::string(c.name) + ".png").c_str());
    write_color_picture((std::string(c.name) + "_colors.png").c_str());
  }
  // The split loops give the same bytes on four threads.
  init_multi_task(4);
  for (size_t i = 0; i < std::size(cases); i++) {
    fresh();
    cases[i].run();
    EXPECT_EQ(land_hash(), serial[i].first) << cases[i].name;
    EXPECT_EQ(color_hash(), serial[i].second) << cases[i].name;
  }
  // The loops above use EXPECT and not ASSERT, so a mismatch can't return from the test before the
  // workers are closed.
  close_multi_task();
}

// With both heights 3 the noise has no range to act on: 1.5 + 3 gives 4.5 in each cell. These
// values are exact in a float, so the comparison needs no tolerance.
TEST_F(GenTest, FastNoiseWithEqualHeightsAddsExactlyThem) {
  fill_land(1.5f);
  addFastNoise(3, 3, nullptr, 0, 0.6f);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(land()[i], 4.5f) << i;
}

TEST_F(GenTest, FastNoiseWritesEveryCellOfTheBuffer) {
  // NAN marks the cells: one that the generator skips keeps it and fails the check below.
  std::vector<float> out(HMAP_CELLS, NAN);
  makeFastNoise(out.data(), 1, 0.5f);
  for (float v : out) ASSERT_FALSE(std::isnan(v));
}

// Only the land is reset between the two runs, not the seeds, so the second must match from
// whatever noise and random state the first left.
TEST_F(GenTest, SimplexWithNoOrOneOctaveIsEqual) {
  addSimplexNoise(1, 9, 8, 0, 0.5f);
  uint64_t none = land_hash();
  HeightmapData::reset();
  addSimplexNoise(1, 9, 8, 1, 0.5f);
  EXPECT_EQ(land_hash(), none);
  // And it wraps: the first and last rows differ like neighbouring rows do.
  float edge = fabsf(land()[0] - land()[511 << HMAP_SIZE_SHIFT]);
  // The heights lie between 1 and 9, so a step under 1 from row 0 to row 511 is small against the
  // range of 8.
  EXPECT_LT(edge, 1.0f);
}

TEST_F(GenTest, SimplexNeverGoesBelowItsMinimum) {
  // Eight full-weight octaves reach sums far below -1.75, where the mapping
  // turns negative and is cut to 0.
  addSimplexNoise(2, 10, 4, 8, 1.0f);
  int atMinimum = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_GE(land()[i], 2.0f) << i;
    atMinimum += land()[i] == 2.0f;
  }
  // Shows that the cut was reached. Without this count the loop would also pass on land that never
  // came near 2.
  EXPECT_GT(atMinimum, 100);
}

TEST_F(GenTest, HillsSmallerThanEveryFeatureDistanceAddNothing) {
  addVoronoiHills(16, 5, 10, 1e-6f);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(land()[i], 0.0f) << i;
}

// The comparison with 7 is exact, so blending two equal plateaus may not even bring in a rounding
// error.
TEST_F(GenTest, FaultsBetweenEqualPlateausStayLevel) {
  genVoronoiFaults(8, 7, 7, 0.2f, 2, 2, 0.05f);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(land()[i], 7.0f) << i;
}

TEST_F(GenTest, CraterOnlyLowersAndFlatDepthCutsToTheMean) {
  addSimplexNoise(0, 40, 4, 3, 0.5f);
  std::vector<float> before(land(), land() + HMAP_CELLS);
  // A radius of 30 reaches from x 3.5 down to -26.5 and from z 508 up to 538, beyond row 511.
  genCrater({3.5f, 508}, 30, 0.8f, hmap);  // across both edges of the torus
  int lowered = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_LE(land()[i], before[i]) << i;
    lowered += land()[i] < before[i];
  }
  // A crater that did nothing would pass the loop above; a circle of radius 30 covers about 2800
  // cells.
  EXPECT_GT(lowered, 1000);

  // Depth 0: inside cells above the mean come down to it exactly.
  std::copy(before.begin(), before.end(), hmap);
  // The expected mean is taken from the land before the crater, over the cells strictly nearer
  // than 20 to the centre.
  double sum = 0;
  int n = 0;
  for (int z = 200 - 20; z <= 200 + 20; z++)
    for (int x = 300 - 20; x <= 300 + 20; x++)
      if ((x - 300) * (x - 300) + (z - 200) * (z - 200) < 400) sum += before[hmap_index(x, z)], n++;
  float mean = float(sum / n);
  genCrater({300, 200}, 20, 0, hmap);
  for (int z = 185; z <= 215; z++)
    for (int x = 285; x <= 315; x++) {
      int dx = x - 300, dz = z - 200, i = hmap_index(x, z);
      // Cells between 18 and 20 from the centre count in the mean but are not compared. A cell
      // already below the mean must keep its height, hence the min.
      if (dx * dx + dz * dz < 18 * 18) {
        EXPECT_EQ(land()[i], std::min(before[i], mean)) << x << "," << z;
      }
    }
}

TEST_F(GenTest, FaultWithoutDirectionRaisesEverythingAlike) {
  fill_land(2);
  genFault({100, 100}, {0, 0}, 10, 1, 3, nullptr, 0, hmap);
  for (int i = 1; i < HMAP_CELLS; i++) ASSERT_EQ(land()[i], land()[0]) << i;
  // Equal cells alone would also be found if the fault had done nothing.
  EXPECT_NE(land()[0], 2.0f);
}

TEST_F(GenTest, FaultOnTargetHeightsLeavesTheLand) {
  genFault({100, 100}, {0, 1}, 10, 1, 3, nullptr, 0, target_hmap);
  // The hash covers bytes, so each height must still be a positive zero; -0.0 would compare equal
  // as a float but fail here.
  EXPECT_EQ(land_hash(), hash_bytes(std::vector<float>(HMAP_CELLS, 0).data(), HMAP_CELLS * 4));
}

// A null text means that the requirement holds, and EXPECT_STREQ takes null as equal to null only.
// Tile 12 fails because 12 & 11 is 8; tile 0 passes that half, as 0 & -1 is 0, and needs the
// tile>0 half.
TEST(GenChecks, TextsOfEachRequirement) {
  const struct {
    const char* got;
    const char* want;
  } cases[] = {
      {check_height_range(0, 1), nullptr},
      {check_height_range(2, 1), "min_ht<=max_ht"},
      {check_height_range(-1, 1), "min_ht>=0"},
      {check_simplex_noise(0, 1, 16), nullptr},
      {check_simplex_noise(0, 1, 12), "(tile&(tile-1))==0 && tile>0"},
      {check_simplex_noise(0, 1, 0), "(tile&(tile-1))==0 && tile>0"},
      {check_simplex_noise(3, 1, 16), "min_ht<=max_ht"},
      {check_voronoi_tile(0), "tile>0"},
      {check_voronoi_tile(-3), "tile>0"},
      {check_voronoi_tile(3), nullptr},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.got, c.want);
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the child process is
// started before the pinned test has made its worker threads.
TEST(GenChecksDeathTest, NativeCallersStopOnAFailedRequirement) {
  TerrainBlock terrain;
  EXPECT_DEATH(HeightmapData::addVoronoiHills(0, 0, 1, 1), "failed ASSERT\\(tile>0\\)");
}

}  // namespace
