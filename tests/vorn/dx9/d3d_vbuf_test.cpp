/*
 * Checks the vertex and index buffer tables on a live Direct3D 9 device: taking and reusing slots,
 * failed creation, the thread warning, locking and binding. The two tables are separate but hand
 * out slots by the same rule, the lowest free one first and null when full. Results are read from
 * the table records and the log, while bindings are asked back from the device itself.
 */
#include <cstring>
#include <thread>

#include "mtask/multiTask.h"

#include "dx9_fixture.h"

namespace {

using BufferTable = Dx9Test;

TEST_F(BufferTable, FullVertexBufferTableGivesNullAndAFreedSlotIsReused) {
  for (int i = 0; i < MAX_BUFFERS; i++) ASSERT_EQ(create_vbuf(64, BUF_STATIC), &vbuf_table[i]);
  EXPECT_EQ(create_vbuf(64, BUF_STATIC), nullptr);
  EXPECT_NE(test_log().find("reached MAX_BUFFERS for VB"), std::string::npos);
  // The one free slot is the one the next creation must take. The index needs MAX_BUFFERS to be
  // greater than 999.
  release_vbuf(&vbuf_table[999]);
  EXPECT_EQ(create_vbuf(32, 0), &vbuf_table[999]);
  EXPECT_EQ(vbuf_table[999].size, 32);
}

TEST_F(BufferTable, FullIndexBufferTableGivesNullAndAFreedSlotIsReused) {
  for (int i = 0; i < MAX_BUFFERS; i++) ASSERT_EQ(create_ibuf(6, BUF_STATIC), &ibuf_table[i]);
  EXPECT_EQ(create_ibuf(6, BUF_STATIC), nullptr);
  EXPECT_NE(test_log().find("reached MAX_BUFFERS for IB"), std::string::npos);
  release_ibuf(&ibuf_table[3]);
  EXPECT_EQ(create_ibuf(10, 0), &ibuf_table[3]);
  // create_ibuf takes a number of indices but the record holds bytes: 10 indices of 2 bytes make
  // 20.
  EXPECT_EQ(ibuf_table[3].size, 20);
}

TEST_F(BufferTable, FailedCreationIsLoggedAndLeavesTheRecordFree) {
  EXPECT_EQ(create_vbuf(0, BUF_STATIC), nullptr);
  EXPECT_NE(test_log().find("error creating VB (code 0x"), std::string::npos);
  EXPECT_FALSE(vbuf_table[0].used);
  EXPECT_EQ(create_ibuf(0, BUF_STATIC), nullptr);
  EXPECT_NE(test_log().find("error creating IB (code 0x"), std::string::npos);
  EXPECT_FALSE(ibuf_table[0].used);
}

TEST_F(BufferTable, VertexBufferOffTheMainThreadWarnsAndGoesOn) {
  ASSERT_NE(create_vbuf(16, 0), nullptr);
  EXPECT_EQ(test_log().find("WARNING"), std::string::npos);
  std::thread other([] {});
  // The id has to be read before join, because a joined std::thread only gives the default id.
  // SetUp of the next test puts the right id back.
  main_thread_id = other.get_id();  // the calling thread is no longer the main one
  other.join();
  EXPECT_NE(create_vbuf(16, 0), nullptr);
  EXPECT_NE(test_log().find("WARNING: creating VB from non-main thread"), std::string::npos);
}

TEST_F(BufferTable, LocksGiveWritableMemory) {
  VBuffer* vb = create_vbuf(48, 0);
  IBuffer* ib = create_ibuf(3, BUF_STATIC);
  auto* v = static_cast<float*>(lock_vbuf(vb, 0, 0));
  ASSERT_NE(v, nullptr);
  for (int i = 0; i < 12; i++) v[i] = float(i);
  unlock_vbuf(vb);
  // Offset and size are in bytes: 2 + 4 = 6 reaches exactly the end of the three 16-bit indices,
  // so idx[0] is the buffer's second index.
  auto* idx = static_cast<uint16_t*>(lock_ibuf(ib, 2, 4));
  ASSERT_NE(idx, nullptr);
  idx[0] = 1, idx[1] = 2;
  unlock_ibuf(ib);
  EXPECT_EQ(lock_vbuf(nullptr, 0, 0), nullptr);
  EXPECT_EQ(lock_ibuf(nullptr, 0, 0), nullptr);
  unlock_vbuf(nullptr);
  unlock_ibuf(nullptr);
}

TEST_F(BufferTable, BindingsAndInstancing) {
  VBuffer* vb = create_vbuf(64, BUF_STATIC);
  IBuffer* ib = create_ibuf(6, BUF_STATIC);
  set_vbuf(1, vb, 16, 12);
  set_ibuf(ib);
  IDirect3DVertexBuffer9* bound = nullptr;
  UINT offset = 0, stride = 0;
  d3d->GetStreamSource(1, &bound, &offset, &stride);
  EXPECT_EQ(bound, vb->buf);
  EXPECT_EQ(offset, 16u);
  EXPECT_EQ(stride, 12u);
  // GetStreamSource adds a reference to the buffer it returns, which has to be given back here.
  if (bound) bound->Release();
  set_instancing(5);
  UINT f0 = 0, f1 = 0;
  d3d->GetStreamSourceFreq(0, &f0);
  d3d->GetStreamSourceFreq(1, &f1);
  EXPECT_EQ(f0, D3DSTREAMSOURCE_INDEXEDDATA | 5u);
  EXPECT_EQ(f1, D3DSTREAMSOURCE_INSTANCEDATA | 1u);
  // A count of 0 turns instancing off, and both streams must return to the plain frequency of 1.
  set_instancing(0);
  d3d->GetStreamSourceFreq(0, &f0);
  d3d->GetStreamSourceFreq(1, &f1);
  EXPECT_EQ(f0, 1u);
  EXPECT_EQ(f1, 1u);
  unbind_buffers();
  IDirect3DIndexBuffer9* indices = nullptr;
  d3d->GetIndices(&indices);
  EXPECT_EQ(indices, nullptr);
  d3d->GetStreamSource(1, &bound, &offset, &stride);
  EXPECT_EQ(bound, nullptr);
}

}  // namespace
