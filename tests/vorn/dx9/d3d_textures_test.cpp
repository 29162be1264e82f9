/*
 * Checks the fixed-size texture table and the functions that work on its records, on a Direct3D 9
 * device that the fixture sets up for each table test. Records are handed out from the lowest free
 * slot, so tests compare returned pointers with addresses in texture_table and rely on an empty
 * table at their start. Failures are read from the return value and often from the test log as
 * well. Pixel content is checked by a round trip: lock and fill a texture, copy it to a render
 * target, then read the target back.
 */
#include <cstring>

#include "d3d_render.h"
#include "dx9_fixture.h"

namespace {

using TextureTable = Dx9Test;

TEST(TexFormat, MapsBothWays) {
  struct Row {
    TexFormat code;
    D3DFORMAT format;
  };
  const Row rows[] = {
      {1, D3DFMT_A8R8G8B8}, {2, D3DFMT_A4R4G4B4}, {3, D3DFMT_A1R5G5B5},       {4, D3DFMT_R5G6B5},
      {5, D3DFMT_G16R16},   {6, D3DFMT_R16F},     {7, D3DFMT_G16R16F},        {8, D3DFMT_A16B16G16R16F},
      {9, D3DFMT_R32F},     {10, D3DFMT_G32R32F}, {11, D3DFMT_A32B32G32R32F}, {12, D3DFMT_L8},
  };
  // Each row is checked in both directions, so the mapping has to be one-to-one over codes 1 to
  // 12: code 4 gives D3DFMT_R5G6B5, and that format gives 4 again.
  for (const Row& r : rows) {
    EXPECT_EQ(d3d_format_of(r.code), r.format) << r.code;
    EXPECT_EQ(tex_format_of(r.format), r.code) << r.code;
  }
  // 0 and 13 lie just outside the valid codes on either side, which catches a lookup that is off
  // by one.
  EXPECT_EQ(d3d_format_of(0), D3DFMT_UNKNOWN);
  EXPECT_EQ(d3d_format_of(13), D3DFMT_UNKNOWN);
  // Formats without a code answer 0. D3DFMT_X8R8G8B8 is not folded into code 1, although it
  // differs from D3DFMT_A8R8G8B8 only in its unused alpha byte.
  EXPECT_EQ(tex_format_of(D3DFMT_DXT1), 0);
  EXPECT_EQ(tex_format_of(D3DFMT_X8R8G8B8), 0);
}

TEST_F(TextureTable, FullTableGivesNullAndAFreedSlotIsReused) {
  for (int i = 0; i < MAX_TEXTURES; i++) ASSERT_EQ(create_texture(4, 4, TEXFMT_A8R8G8B8, 1), &texture_table[i]);
  EXPECT_EQ(create_texture(4, 4, TEXFMT_A8R8G8B8, 1), nullptr);
  EXPECT_NE(test_log().find("reached MAX_TEXTURES"), std::string::npos);
  // This becomes the only free record, so the next creation must land here. The index needs
  // MAX_TEXTURES to be greater than 417.
  release_texture(&texture_table[417]);
  EXPECT_FALSE(texture_table[417].used);
  EXPECT_EQ(texture_table[417].tex, nullptr);
  // Render targets come from the same table as plain textures. Asking for another format than
  // before shows that the reused record is filled in afresh.
  EXPECT_EQ(create_render_target(8, 8, TEXFMT_R32F), &texture_table[417]);
  EXPECT_EQ(get_texture_format(&texture_table[417]), TEXFMT_R32F);
}

TEST_F(TextureTable, FailedCreationLeavesTheRecordFree) {
  EXPECT_EQ(create_texture(0, 4, TEXFMT_A8R8G8B8, 1), nullptr);
  EXPECT_NE(test_log().find("error creating texture (code 0x8876086C)"), std::string::npos);
  EXPECT_FALSE(texture_table[0].used);
  // Getting record 0 proves that the failed attempt above used up no slot.
  EXPECT_EQ(create_texture(4, 4, TEXFMT_A8R8G8B8, 1), &texture_table[0]);
}

TEST_F(TextureTable, NullRecordsAnswerZero) {
  EXPECT_EQ(get_texture_width(nullptr), 0);
  EXPECT_EQ(get_texture_height(nullptr), 0);
  EXPECT_EQ(get_texture_format(nullptr), 0);
  EXPECT_EQ(get_d3d_texture(nullptr), nullptr);
  release_texture(nullptr);
  EXPECT_EQ(wrap_texture(nullptr), nullptr);
}

// Fills a texture of w x h with texel value (x + 16 y) | 0xFF000000 through
// lock_texture, copies it onto a render target and reads the target back.
std::vector<uint32_t> fill_and_read(Texture* t, int w, int h, bool& unlocked) {
  int pitch = 0;
  auto* p = static_cast<uint8_t*>(lock_texture(t, pitch, 0));
  std::vector<uint32_t> out;
  // A failed lock returns an empty result and leaves unlocked as the caller set it, so callers
  // must start it at false.
  if (!p) return out;
  // Rows start pitch bytes apart, which can be more than 4 * w, so the row offset is added to the
  // byte pointer before the cast. Texel (3, 1) becomes 0xFF000013. Values are distinct only up to
  // a width of 16.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) reinterpret_cast<uint32_t*>(p + y * pitch)[x] = uint32_t(x + 16 * y) | 0xFF000000u;
  unlocked = unlock_texture(t, 0);
  Texture* rt = create_render_target(w, h, TEXFMT_A8R8G8B8);
  copy_texture(t, rt);
  // The call overwrites pitch with that of the read-back memory, which need not equal the pitch of
  // the lock above.
  auto* q = static_cast<uint8_t*>(read_render_target(rt, pitch));
  // If the read-back gives null, the loop is skipped and the result stays empty, so the caller's
  // comparison fails without a null access.
  for (int y = 0; q && y < h; y++)
    for (int x = 0; x < w; x++) out.push_back(reinterpret_cast<uint32_t*>(q + y * pitch)[x]);
  end_read_render_target(rt);
  release_texture(rt);
  return out;
}

std::vector<uint32_t> expected_texels(int w, int h) {
  std::vector<uint32_t> v;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) v.push_back(uint32_t(x + 16 * y) | 0xFF000000u);
  return v;
}

TEST_F(TextureTable, LockUploadsThroughTheStagingTexture) {
  Texture* t = create_texture(4, 2, TEXFMT_A8R8G8B8, 1);
  bool unlocked = false;
  EXPECT_EQ(fill_and_read(t, 4, 2, unlocked), expected_texels(4, 2));
  EXPECT_TRUE(unlocked);
}

// A record released and taken again for a texture of another size must get a
// staging texture of that size, not the one kept for the record's old texture.
TEST_F(TextureTable, ReusedRecordGetsAStagingTextureOfItsOwnSize) {
  Texture* a = create_texture(4, 4, TEXFMT_A8R8G8B8, 1);
  bool unlocked = false;
  // Only the side effect matters here: the lock makes the record use a 4 x 4 staging texture. The
  // pixels are ignored.
  fill_and_read(a, 4, 4, unlocked);
  release_texture(a);
  Texture* b = create_texture(8, 6, TEXFMT_A8R8G8B8, 1);
  // Without the same record coming back, the rest would not test reuse at all, so the test stops
  // here if the pointers differ.
  ASSERT_EQ(a, b);
  unlocked = false;
  EXPECT_EQ(fill_and_read(b, 8, 6, unlocked), expected_texels(8, 6));
  EXPECT_TRUE(unlocked);
}

TEST_F(TextureTable, SecondLockWhileTheStagingTextureIsLockedFails) {
  Texture* a = create_texture(4, 4, TEXFMT_A8R8G8B8, 1);
  Texture* b = create_texture(4, 4, TEXFMT_A8R8G8B8, 1);
  int pitch;
  ASSERT_NE(lock_texture(a, pitch, 0), nullptr);
  EXPECT_EQ(lock_texture(b, pitch, 0), nullptr);
  EXPECT_NE(test_log().find("error: tempTex is already used in lock_texture()"), std::string::npos);
  // The refused unlock of b must not disturb the lock held by a, which is why unlocking a still
  // succeeds below. Unlocking a twice then fails with a different message, since nothing is locked
  // any more.
  EXPECT_FALSE(unlock_texture(b, 0));
  EXPECT_NE(test_log().find("error: mismatched texture in unlock_texture()"), std::string::npos);
  EXPECT_TRUE(unlock_texture(a, 0));
  EXPECT_FALSE(unlock_texture(a, 0));
  EXPECT_NE(test_log().find("error: unmatched unlock_texture()"), std::string::npos);
}

TEST_F(TextureTable, InvalidLockIsLogged) {
  int pitch;
  EXPECT_EQ(lock_texture(nullptr, pitch, 0), nullptr);
  EXPECT_NE(test_log().find("error: invalid texture in lock_texture()"), std::string::npos);
  EXPECT_FALSE(unlock_texture(nullptr, 0));
}

TEST_F(TextureTable, DynamicTexturesLockDirectly) {
  Texture* t = create_dynamic_texture(4, 4, TEXFMT_A8R8G8B8);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->usage, int(D3DUSAGE_DYNAMIC));
  int pitch = 0;
  Texture* other = create_texture(4, 4, TEXFMT_A8R8G8B8, 1);
  // This lock keeps the staging texture busy. A lock of t that needed it would now fail, as in the
  // test of the second lock.
  ASSERT_NE(lock_texture(other, pitch, 0), nullptr);
  EXPECT_NE(lock_texture(t, pitch, 0), nullptr);  // no staging texture involved
  EXPECT_TRUE(unlock_texture(t, 0));
  EXPECT_TRUE(unlock_texture(other, 0));
}

TEST_F(TextureTable, MoveTextureEmptiesTheSource) {
  Texture* dst = create_texture(4, 4, TEXFMT_A8R8G8B8, 1);
  Texture* src = create_texture(8, 2, TEXFMT_L8, 1);
  // Saved before the move, because src->tex is null afterwards.
  IDirect3DTexture9* moved = src->tex;
  move_texture(dst, src);
  EXPECT_EQ(dst->tex, moved);
  EXPECT_EQ(get_texture_width(dst), 8);
  EXPECT_EQ(get_texture_format(dst), TEXFMT_L8);
  EXPECT_EQ(src->tex, nullptr);
  EXPECT_FALSE(src->used);
}

TEST_F(TextureTable, ScreenSizedTexturesFollowAResize) {
  Texture* screen = create_screen_render_target();
  Texture* fixed = create_render_target(16, 16, TEXFMT_A8R8G8B8);
  IDirect3DTexture9* oldFixed = fixed->tex;
  EXPECT_EQ(get_texture_width(screen), W);
  EXPECT_EQ(get_texture_height(screen), H);
  ASSERT_TRUE(resize_d3d(80, 60, false, false));
  EXPECT_EQ(get_texture_width(screen), 80);
  EXPECT_EQ(get_texture_height(screen), 60);
  // The record itself keeps width 0, while the getter answers with the current screen width: first
  // 64, then 80.
  EXPECT_EQ(screen->width, 0);
  EXPECT_TRUE(screen->used);
  ASSERT_NE(screen->tex, nullptr);
  D3DSURFACE_DESC d;
  // Asks the Direct3D texture for its real size, since the getters could report 80 x 60 while the
  // old 64 x 48 texture was still in place.
  screen->tex->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 80u);
  EXPECT_EQ(d.Height, 60u);
  EXPECT_EQ(fixed->tex, oldFixed);
  EXPECT_EQ(get_texture_width(fixed), 16);
}

TEST_F(TextureTable, WrappedTextureTakesARecord) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(d3d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
  Texture* t = wrap_texture(tex);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->tex, tex);
  // The record says managed although the texture was created in the default pool, so for a wrapped
  // texture this field does not tell the real pool.
  EXPECT_EQ(t->pool, int(D3DPOOL_MANAGED));
  EXPECT_TRUE(t->used);
  ASSERT_TRUE(resize_d3d(70, 50, false, false));
  EXPECT_EQ(t->tex, tex);  // not a default-pool screen texture: kept
}

}  // namespace
