// A small mutation driver for the libFuzzer targets in builds without
// libFuzzer (GCC): runs every seed file, then random mutations of them (bit
// flips, byte sets, cuts, duplicated runs, 32-bit edge values) until the time
// is up, reporting runs and the first input that ends the process.
//   worldsave_mutate <seconds> <seed files...>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern long fuzz_inputs_loaded;

namespace {

using Input = std::vector<uint8_t>;

Input mutate(Input in, std::mt19937& rng) {
  int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits && !in.empty(); e++) {
    size_t at = rng() % in.size();
    switch (rng() % 5) {
      case 0:
        in[at] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:
        in[at] = uint8_t(rng());
        break;
      case 2:
        in.resize(at);
        break;
      case 3: {
        size_t n = 1 + rng() % 16;
        if (at + n <= in.size()) in.insert(in.begin() + long(at), in.begin() + long(at), in.begin() + long(at + n));
        break;
      }
      default: {
        static const uint32_t edges[] = {0, 1, 2, 3, 32, 33, 44, 45, 127, 128, 1024, 1025, 0x3FFFFF, 0x400000,
                                         0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
        uint32_t v = edges[rng() % std::size(edges)];
        for (int i = 0; i < 4 && at + size_t(i) < in.size(); i++) in[at + size_t(i)] = uint8_t(v >> (8 * i));
      }
    }
  }
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s <seconds> <seed files...>\n", argv[0]);
    return 2;
  }
  LLVMFuzzerInitialize(&argc, &argv);  // as libFuzzer does, before the first input
  std::vector<Input> seeds;
  for (int i = 2; i < argc; i++) {
    std::ifstream f(argv[i], std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  for (const Input& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  printf("%ld of %zu seeds loaded\n", fuzz_inputs_loaded, seeds.size());
  std::mt19937 rng(12345);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(atoi(argv[1]));
  long runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    Input in = mutate(seeds[rng() % seeds.size()], rng);
    {
      std::ofstream("mutate-current", std::ios::binary).write(reinterpret_cast<const char*>(in.data()), long(in.size()));
    }
    LLVMFuzzerTestOneInput(in.data(), in.size());
    runs++;
  }
  printf("%ld runs, %ld loaded whole, no failure\n", runs, fuzz_inputs_loaded);
  return 0;
}
