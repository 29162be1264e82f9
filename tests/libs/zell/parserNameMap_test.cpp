/*
 * Tests a hash map from names to values built of linked chunks with 8 or 32 slots, each chunk
 * having as many buckets as slots. A bucket is a bit mask of the slots its entries occupy, and an
 * entry must stay in the chunk its hash selects, so one full chunk makes the map grow. Names owns
 * the key bytes, names_where finds keys with chosen hashes, and expect_consistent checks the masks
 * after inserts. The final tests compare both chunk sizes with std::map.
 */
#include "zell/parserNameMap.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Names stay alive and in place for the test: the map keeps pointers to their
// bytes, and a deque never moves its elements.
struct Names {
  std::deque<std::string> all;
  // The slice points at the stored copy, so the argument may be a temporary.
  NameSlice add(const std::string& s) {
    all.push_back(s);
    return at(int(all.size()) - 1);
  }
  NameSlice at(int i) const { return {all[size_t(i)].data(), int32_t(all[size_t(i)].size())}; }
};

uint32_t hash_of(const std::string& s) { return zell_name_hash(s.data(), int32_t(s.size())); }

// Names whose hash modulo `modulus` passes the filter, by brute force.
std::vector<std::string> names_where(int count, bool (*keep)(uint32_t)) {
  std::vector<std::string> out;
  // Runs until enough names are found, so the filter must accept a fair share of hashes. It is a
  // plain function pointer, and a lambda passed here cannot capture anything.
  for (int i = 0; int(out.size()) < count; i++) {
    std::string s = "name" + std::to_string(i);
    if (keep(hash_of(s))) out.push_back(s);
  }
  return out;
}

// Every entry sits in its home chunk, in exactly one bucket mask (its home's),
// and the masks of a chunk cover exactly its occupied slots.
template <class Map>
void expect_consistent(const Map& m) {
  int chunkIndex = 0, total = 0;
  for (auto* c = m.first; c; c = c->next, chunkIndex++) {
    // Collects the bucket masks seen so far; an overlap means one slot is claimed by two buckets.
    uint32_t all = 0;
    for (auto b : c->buckets) {
      EXPECT_EQ(all & b, 0u) << "a slot in two buckets";
      all |= b;
    }
    EXPECT_EQ(all, uint32_t(c->occupied));
    for (int s = 0; s < int(sizeof(c->buckets) / sizeof(c->buckets[0])); s++) {
      if (!(c->occupied >> s & 1)) continue;
      total++;
      // The home is worked out again from the stored name. With 32 slots and 64 buckets, home 37
      // means chunk 37 / 32 = 1 and bucket 37 % 32 = 5.
      uint32_t home = zell_name_hash(c->slots[s].chars, c->slots[s].length) % uint32_t(m.bucketCount);
      int n = int(sizeof(c->buckets) / sizeof(c->buckets[0]));
      EXPECT_EQ(int(home) / n, chunkIndex);
      EXPECT_TRUE(c->buckets[home % uint32_t(n)] >> s & 1);
    }
  }
  // Catches a count that has drifted from the number of occupied slots.
  EXPECT_EQ(total, m.count);
}

TEST(ParserNameMap, HashIsMurmur3WithSeed42) {
  const struct {
    const char* text;
    uint32_t hash;
  } cases[] = {{"hello", 0xe2dbd2e1u}, {"", 0x087fcd5cu}, {"constructor", 0x84e62d1fu}};
  for (const auto& c : cases) EXPECT_EQ(hash_of(c.text), c.hash) << c.text;
}

TEST(ParserNameMap, InsertTwiceKeepsTheFirstValue) {
  ZellPool pool;
  ParserNameMap<int, 32> m(&pool);
  EXPECT_FALSE(m.find({"x", 1}));
  auto a = m.insert({"alpha", 5}, 1);
  EXPECT_TRUE(a.inserted);
  // Another address with the same bytes, so a match must come from comparing contents, not
  // pointers.
  std::string copy = "alpha";
  auto b = m.insert({copy.data(), 5}, 2);
  EXPECT_FALSE(b.inserted);
  EXPECT_EQ(b.ref.chunk, a.ref.chunk);
  EXPECT_EQ(b.ref.slot, a.ref.slot);
  EXPECT_EQ(b.ref.value(), 1);
  EXPECT_EQ(m.count, 1);
  auto f = m.find({copy.data(), 5});
  ASSERT_TRUE(f);
  EXPECT_EQ(f.value(), 1);
  EXPECT_TRUE(f.name().equals("alpha"));
  // A prefix of a stored name must not match.
  EXPECT_FALSE(m.find({"alph", 4}));
}

TEST(ParserNameMap, CollidingKeysShareOneBucket) {
  ZellPool pool;
  ParserNameMap<int, 32> m(&pool);
  Names names;
  auto same = names_where(6, [](uint32_t h) { return h % 32 == 5; });
  std::vector<int> slots;
  for (size_t i = 0; i < same.size(); i++) {
    auto r = m.insert(names.add(same[i]), int(i));
    EXPECT_TRUE(r.inserted);
    slots.push_back(r.ref.slot);
  }
  // All six names have home bucket 5. The first gets slot 5, and the others the lowest free slots
  // 0 to 4, so the mask of bucket 5 has bits 0 to 5 set, which is 0x3F.
  EXPECT_EQ(slots, (std::vector<int>{5, 0, 1, 2, 3, 4})) << "own slot first, then the lowest free";
  EXPECT_EQ(m.first->buckets[5], 0x3Fu);
  for (size_t i = 0; i < same.size(); i++) EXPECT_EQ(m.find(names.at(int(i))).value(), int(i));
  expect_consistent(m);
}

TEST(ParserNameMap, FullChunkGrowsByWholeChunks) {
  ZellPool pool;
  ParserNameMap<int, 32> m(&pool);
  Names names;
  // With a single chunk every name has its home there, so all 32 slots can be filled before the
  // map must grow.
  for (int i = 0; i < 32; i++) m.insert(names.add("n" + std::to_string(i)), i);
  EXPECT_EQ(m.bucketCount, 32);
  EXPECT_EQ(m.first->occupied, 0xFFFFFFFFu);
  EXPECT_EQ(m.first->next, nullptr);
  m.insert(names.add("n32"), 32);
  // Two chunks are the least possible; more are needed if the names crowd into one of them.
  EXPECT_GE(m.bucketCount, 64);
  EXPECT_EQ(m.bucketCount % 32, 0);
  EXPECT_EQ(m.count, 33);
  for (int i = 0; i <= 32; i++) EXPECT_EQ(m.find(names.at(i)).value(), i);
  expect_consistent(m);
}

TEST(ParserNameMap, GrowthWhenEverythingCrowdsOneChunk) {
  // All of these stay in chunk 0 with two chunks, so growth must go on to three.
  ZellPool pool;
  ParserNameMap<int, 32> m(&pool);
  Names names;
  // Picks hashes that fall in chunk 0 of two but not in chunk 0 of three. Hash 70 gives 70 % 64 =
  // 6, chunk 0, and 70 % 96 = 70, chunk 2; hash 130 gives 2 and 34, chunk 1. With 64 buckets, 33
  // such names cannot fit the 32 slots.
  auto crowd = names_where(33, [](uint32_t h) { return h % 64 < 32 && h % 96 >= 32; });
  for (int i = 0; i < 33; i++) m.insert(names.add(crowd[size_t(i)]), i);
  EXPECT_EQ(m.bucketCount, 96);
  for (int i = 0; i < 33; i++) EXPECT_EQ(m.find(names.at(i)).value(), i);
  expect_consistent(m);
}

TEST(ParserNameMap, SmallChunksUnderLoad) {
  ZellPool pool;
  ParserNameMap<int, 8> m(&pool);
  EXPECT_EQ(m.fullMask, 0xFF);
  Names names;
  for (int i = 0; i < 300; i++) {
    EXPECT_TRUE(m.insert(names.add("v" + std::to_string(i * 7919)), i).inserted);
    if (i % 50 == 0) expect_consistent(m);
  }
  for (int i = 0; i < 300; i++) EXPECT_EQ(m.find(names.at(i)).value(), i);
  expect_consistent(m);
  // The inserted values are all different, so 300 distinct ones prove that iteration skipped no
  // entry.
  std::set<int> seen;
  for (auto r : m) seen.insert(r.value());
  EXPECT_EQ(seen.size(), 300u);
}

TEST(ParserNameMap, IterationVisitsChunksInOrder) {
  ZellPool pool;
  ParserNameMap<const char*, 8> m(&pool);
  EXPECT_TRUE(m.begin() == m.end());
  const char* words[] = {"a", "bb", "ccc", "dddd", "eeeee", "f", "g", "h", "i", "j", "k"};
  for (const char* w : words) m.insert({w, int32_t(strlen(w))}, w);
  int count = 0;
  decltype(m)::Chunk* lastChunk = m.first;
  // Starting at -1 accepts any first slot. Slots must then rise within a chunk; a change of chunk
  // starts a new comparison.
  int lastSlot = -1;
  for (auto r : m) {
    if (r.chunk == lastChunk) {
      EXPECT_GT(r.slot, lastSlot);
    }
    lastChunk = r.chunk;
    lastSlot = r.slot;
    EXPECT_STREQ(r.value(), std::string(r.name().chars, size_t(r.name().length)).c_str());
    count++;
  }
  EXPECT_EQ(count, 11);
}

TEST(ParserNameMap, AgreesWithAReferenceMap) {
  // A fixed pseudo-random mix of inserts and lookups over a small name space,
  // so names repeat and maps of both chunk sizes grow several times.
  ZellPool pool;
  ParserNameMap<int, 8> small(&pool);
  ParserNameMap<int, 32> large(&pool);
  std::map<std::string, int> reference;
  Names names;
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int step = 0; step < 4000; step++) {
    // An xorshift generator with a fixed start, so each run repeats the same steps. The high half
    // of the product is used: its top bit chooses whether to insert, and the remainder by 700
    // chooses the name.
    x ^= x >> 12, x ^= x << 25, x ^= x >> 27;
    uint32_t r = uint32_t((x * 0x2545F4914F6CDD1Dull) >> 32);
    // Adds a new copy of the name at each step, so repeated names arrive at different addresses.
    NameSlice name = names.add("k" + std::to_string(r % 700));
    std::string key(name.chars, size_t(name.length));
    if (r & 0x80000000u) {
      // emplace keeps the first value for a repeated key, the same rule the map follows.
      bool fresh = reference.emplace(key, step).second;
      EXPECT_EQ(small.insert(name, step).inserted, fresh);
      EXPECT_EQ(large.insert(name, step).inserted, fresh);
    }
    auto it = reference.find(key);
    auto s = small.find(name);
    auto l = large.find(name);
    // These checks end the test on a mismatch, so below a hit in small means that l and it are
    // valid too.
    ASSERT_EQ(bool(s), it != reference.end()) << key;
    ASSERT_EQ(bool(l), it != reference.end()) << key;
    if (s) {
      EXPECT_EQ(s.value(), it->second);
      EXPECT_EQ(l.value(), it->second);
    }
  }
  EXPECT_EQ(small.count, int(reference.size()));
  EXPECT_EQ(large.count, int(reference.size()));
  expect_consistent(small);
  expect_consistent(large);
}

TEST(ParserNameMap, EmptyNameIsAKey) {
  ZellPool pool;
  ParserNameMap<int, 8> m(&pool);
  EXPECT_TRUE(m.insert({}, 4).inserted);
  // Length 0 alone makes the key; the byte behind the pointer is not part of it.
  EXPECT_FALSE(m.insert({"x", 0}, 5).inserted);
  EXPECT_EQ(m.find({}).value(), 4);
}

}  // namespace
