/*
 * Checks the bookkeeping behind register and stack allocation without emitting any code: how a
 * location packs into a word, which slot a request gets, which registers and units count as used,
 * and which locations and deaths are recorded per value. The slot cases are tables of steps
 * replayed in order on a fresh state, so an expected offset depends on the allocations and frees
 * before it. Stack locations are byte offsets, while the used bitmap counts 4-byte units.
 */
#include "zell/asmgenState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The top two bits hold the class and the low 30 the index or byte offset: VSTK at 32 is
// 0xC0000000 | 0x20. The default location has class bits 0, the same as IREG, so only its all-ones
// index marks it invalid.
TEST(RegLoc, WordLayout) {
  struct Case {
    RegLoc loc;
    uint32_t word;
    bool valid;
  } cases[] = {
      {RegLoc(), 0x3FFFFFFF, false},
      {RegLoc(0, IREG), 0x00000000, true},
      {RegLoc(13, IREG), 0x0000000D, true},
      {RegLoc(15, VREG), 0x4000000F, true},
      {RegLoc(8, ISTK), 0x80000008, true},
      {RegLoc(32, VSTK), 0xC0000020, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.loc.word(), c.word);
    EXPECT_EQ(c.loc.isValid(), c.valid) << std::hex << c.word;
  }
  // Allocation order: rax, the argument registers in order, r10, r11, then the
  // callee-saved ones.
  const int8_t want[] = {0, 7, 6, 2, 1, 8, 9, 10, 11, 3, 12, 13, 14, 15};
  for (int i = 0; i <= MAX_IREG; i++) EXPECT_EQ(IREG_X86[i], want[i]) << i;
}

// A slot request and the location it must give.
struct Step {
  char kind;  // I, D, V, S (n units), F (free the location in `free`)
  int n;
  RegLoc want;
  RegLoc free;
};

// A free returns no location, so it skips the comparison. Later steps still run after a mismatch,
// and one wrong slot can therefore fail several steps.
void run(AsmGenState& s, const std::vector<Step>& steps, const char* name) {
  for (size_t k = 0; k < steps.size(); k++) {
    const Step& st = steps[k];
    RegLoc got;
    switch (st.kind) {
      case 'I': got = s.allocISlot(); break;
      case 'D': got = s.allocDSlot(); break;
      case 'V': got = s.allocVSlot(); break;
      case 'S': got = s.allocSlots(st.n); break;
      case 'F': s.setFree(st.free); continue;
    }
    EXPECT_EQ(got.word(), st.want.word()) << name << " step " << k;
  }
}

// In the pair case, units 1 and 2 are freed one at a time and still serve the next pair at offset
// 4. The pair after that finds no room and takes units 4 and 5, which makes the count 6. A run of
// zero units gives an invalid location.
TEST(AsmGenState, SlotAllocation) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int units;
  } cases[] = {
      {"4-byte slots grow the area, then reuse the highest free unit",
       {{'I', 0, {0, ISTK}, {}}, {'I', 0, {4, ISTK}, {}}, {'I', 0, {8, ISTK}, {}},
        {'F', 0, {}, {0, ISTK}}, {'F', 0, {}, {4, ISTK}}, {'I', 0, {4, ISTK}, {}}, {'I', 0, {0, ISTK}, {}},
        {'I', 0, {12, ISTK}, {}}},
       4},
      {"pairs take the highest free pair",
       {{'I', 0, {0, ISTK}, {}}, {'D', 0, {4, ISTK}, {}}, {'I', 0, {12, ISTK}, {}}, {'F', 0, {}, {4, ISTK}},
        {'F', 0, {}, {8, ISTK}}, {'D', 0, {4, ISTK}, {}}, {'D', 0, {16, ISTK}, {}}},
       6},
      {"16-byte slots sit on 16-byte boundaries, lowest first",
       {{'I', 0, {0, ISTK}, {}}, {'V', 0, {16, VSTK}, {}}, {'V', 0, {32, VSTK}, {}}, {'F', 0, {}, {16, VSTK}},
        {'V', 0, {16, VSTK}, {}}, {'F', 0, {}, {0, ISTK}}, {'V', 0, {0, VSTK}, {}}},
       12},
      {"runs are first fit from unit 0",
       {{'S', 0, {}, {}}, {'S', 3, {0, ISTK}, {}}, {'I', 0, {12, ISTK}, {}}, {'F', 0, {}, {4, ISTK}},
        {'S', 1, {4, ISTK}, {}}, {'S', 2, {16, ISTK}, {}}},
       6},
  };
  for (const Case& c : cases) {
    AsmGenState s;
    run(s, c.steps, c.name);
    EXPECT_EQ(s.units, c.units) << c.name;
  }
}

TEST(AsmGenState, UsedFlagsOfRegistersAndSlots) {
  AsmGenState s;
  s.setUsed(RegLoc(13, IREG));
  s.setUsed(RegLoc(15, VREG));
  s.setUsed(RegLoc(64, VSTK));  // units 16..19: the bitmap and the count grow
  // An invalid location must be ignored here, since callers pass the unused half of a value
  // unchecked.
  s.setUsed(RegLoc());
  EXPECT_TRUE(s.isIRegUsed(13));
  EXPECT_FALSE(s.isIRegUsed(0));
  EXPECT_TRUE(s.isVRegUsed(15));
  EXPECT_EQ(s.units, 20);
  EXPECT_FALSE(s.areUnitsFree(16, 4));
  EXPECT_TRUE(s.areUnitsFree(0, 16));
  s.setFree(RegLoc(64, VSTK));
  s.setFree(RegLoc(13, IREG));
  EXPECT_TRUE(s.areUnitsFree(16, 4));
  EXPECT_FALSE(s.isIRegUsed(13));
  EXPECT_EQ(s.units, 20);  // the count never shrinks
  EXPECT_EQ(s.allocVSlot().word(), RegLoc(0, VSTK).word());
}

TEST(AsmGenState, ValuesInRegisterOrderAndDeaths) {
  AsmGenState s;
  // 40 and 12 both map to index 12: the value map itself does not reject a shared register.
  for (uint16_t reg : {40, 7, 300, 12}) s.addValue(reg).r = RegLoc(reg % 14, IREG);
  ValueLocs& again = s.addValue(12);
  EXPECT_EQ(again.r.word(), RegLoc(12, IREG).word()) << "an existing entry is kept";
  std::vector<int> order;
  for (const ValueLocs& v : s.values) order.push_back(v.reg);
  EXPECT_EQ(order, (std::vector<int>{7, 12, 40, 300})) << "eviction follows register order";
  EXPECT_FALSE(s.addValue(5).r.isValid());
  EXPECT_FALSE(s.findValue(5)->rv.isValid());
  EXPECT_TRUE(s.removeValue(40));
  EXPECT_FALSE(s.removeValue(40));
  EXPECT_EQ(s.findValue(40), nullptr);
  EXPECT_EQ(s.findValue(300)->r.word(), RegLoc(300 % 14, IREG).word());

  struct Discard {
    uint16_t reg;
    int32_t index;
  };
  // Unsorted on purpose, with 9 twice.
  const Discard discards[] = {{9, 0}, {3, 4}, {9, 2}, {70, 1}};
  s.setDeath(1, 5);
  s.setDeaths(discards);
  EXPECT_EQ(s.deathIndex(1), -1) << "the map is replaced";
  EXPECT_EQ(s.deathIndex(3), 4);
  EXPECT_EQ(s.deathIndex(9), 2) << "the later discard holds";
  EXPECT_EQ(s.deathIndex(70), 1);

  AsmGenState copy = s;
  copy.removeValue(7);
  copy.setDeath(3, 9);
  EXPECT_NE(s.findValue(7), nullptr) << "a copy owns its maps";
  EXPECT_EQ(s.deathIndex(3), 4);
}

}  // namespace
