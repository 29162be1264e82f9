// Any bytes into PointCloud::load; what loads must save, load and save again
// to the same bytes, and must survive the processing passes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "misc/qy_memStreams.h"
#include "misc/qy_time.h"
#include "pcloud.h"
#include "pcloudBrushes.h"

namespace {

bool save(const PointCloud& c, MemOutputStream& out) {
  try {
    c.save(out);
    return true;
  } catch (const OutputStream::Exception&) {
    return false;
  }
}

void process(PointCloud& c) {
  for (int i = 0; i < c.nodes.size(); i++) c.calcNodeWtm(i);
  if (c.posiCh < 0 || c.sizeCh < 0 || c.normCh < 0 || c.numPoints == 0 || c.numPoints > 5000) return;
  c.calcBoundingSphere(1);
  c.computeThickness();
  delete c.reduce(1.5f * c.calcMinPointSize());
}

}  // namespace

// libFuzzer calls this once, before the first input: the log stamps its lines
// with the clock, which starts here as it does at the program's start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  init_timer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (brush_names.empty())
    for (const char* n : {"bark", "moss", "stone"}) brush_names.push(String(n));
  PointCloud c;
  try {
    MemInputStream in(data, int(size));
    c.load(in);
  } catch (const InputStream::Exception&) {
    return 0;
  }
  MemOutputStream a, b;
  if (!save(c, a)) return 0;
  PointCloud d;
  MemInputStream again(a.bytes.data, a.bytes.size());
  d.load(again);  // a saved cloud must load: an exception here ends the run
  if (!save(d, b) || a.bytes.size() != b.bytes.size() || memcmp(a.bytes.data, b.bytes.data, size_t(a.bytes.size())))
    abort();
  process(c);
  return 0;
}
