// The shared vertex writer pointed at a plain buffer, large enough never to
// flush, so the effect records can be read back without a device.
#pragma once

#include <vector>

#include "dynVB.h"

struct FakeWriter {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 20);

  FakeWriter() {
    common_vb_writer = DynVBWriter();
    common_vb_writer.startPtr = common_vb_writer.writePos = buffer.data();
    common_vb_writer.vbSize = int(buffer.size());
  }
  ~FakeWriter() { common_vb_writer = DynVBWriter(); }

  template <class T>
  std::vector<T> records() const {
    auto* p = reinterpret_cast<const T*>(buffer.data());
    return std::vector<T>(p, p + common_vb_writer.bytesWritten() / int(sizeof(T)));
  }
};
