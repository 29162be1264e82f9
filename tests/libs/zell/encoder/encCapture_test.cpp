// Captures: recording, replay, nesting and misuse.
#include <gtest/gtest.h>

#include "support/encFixture.h"

namespace {

using EncCapture = EncFixture;

// The number passed to dasm_put counts the template word and its arguments, so two operands make
// 3.
void put_a(dasm_State* D) { dasm_put(D, 3, MOV_RR, R_AX, R_CX); }      // 89 c8
void put_b(dasm_State* D) { dasm_put(D, 3, ADD_RI, R_DX, 0x100); }    // 81 c2 00 01 00 00
void put_c(dasm_State* D) { dasm_put(D, 1, RET); }                    // c3

// While a capture is active, puts go into its word buffer and not into the stream.
TEST_F(EncCapture, APutIsRecordedWordForWord) {
  ASSERT_EQ(dasm_begincapture(D, 0), DASM_S_OK);
  put_b(D);
  dasm_put(D, 2, JMP_LF, 1);
  ASSERT_EQ(dasm_endcapture(D), DASM_S_OK);
  int num = 0;
  const dasm_Capture* caps = dasm_captures(D, &num);
  ASSERT_GE(num, 1);
  std::vector<uint32_t> words(caps[0].buf, caps[0].buf + caps[0].num);
  // Each put is stored with its word count in front, which lets replay find where the next one
  // begins. The two puts take 4 + 3 = 7 words, or 28 bytes, which fit in a buffer of 32.
  std::vector<uint32_t> want = {3, ADD_RI, R_DX, 0x100, 2, JMP_LF, 1};
  EXPECT_EQ(words, want);
  EXPECT_EQ(caps[0].size, 32u);  // the next power of two from 16 bytes
  EXPECT_EQ(caps[0].link, -2);
  EXPECT_EQ(dasm_checkstep(D, -1), DASM_S_OK);  // nothing was put: no label awaits
  EXPECT_EQ(bytes().size(), 0u);
}

TEST_F(EncCapture, ReplayPutsTheRecordAfterWhatWasPutMeanwhile) {
  put_a(D);  // outside any capture: encoded at once, recorded nowhere
  dasm_begincapture(D, 0);
  put_b(D);
  dasm_endcapture(D);
  put_c(D);
  ASSERT_EQ(dasm_replaycapture(D, 0), DASM_S_OK);
  ASSERT_EQ(dasm_replaycapture(D, 0), DASM_S_OK);  // twice emits twice
  int num = 0;
  // Replay reads the record without consuming it, so the four words are still there after two
  // replays.
  EXPECT_EQ(dasm_captures(D, &num)[0].num, 4u);
  EXPECT_EQ(hex(bytes()), "89 c8 c3 81 c2 00 01 00 00 81 c2 00 01 00 00");
}

TEST_F(EncCapture, ReplayIntoAnActiveCaptureNests) {
  dasm_begincapture(D, 0);
  put_a(D);
  dasm_begincapture(D, 1);
  int num = 0;
  // An active capture links to the one it interrupted, here index 0. Ending it restores that one
  // and resets the link to -2.
  EXPECT_EQ(dasm_captures(D, &num)[1].link, 0);
  put_b(D);
  dasm_endcapture(D);  // capture 0 is active again
  EXPECT_EQ(dasm_captures(D, &num)[1].link, -2);
  // Capture 0 is active, so the replayed words are copied into it between put_a and put_c.
  ASSERT_EQ(dasm_replaycapture(D, 1), DASM_S_OK);
  put_c(D);
  dasm_endcapture(D);
  EXPECT_EQ(bytes().size(), 0u);
  dasm_setup(D);  // captures outlive a new stream
  ASSERT_EQ(dasm_replaycapture(D, 0), DASM_S_OK);
  EXPECT_EQ(hex(bytes()), "89 c8 81 c2 00 01 00 00 c3");
}

TEST_F(EncCapture, ABegunCaptureStartsEmptyAndKeepsItsBuffer) {
  dasm_begincapture(D, 2);
  for (int i = 0; i < 20; i++) put_b(D);
  dasm_endcapture(D);
  int num = 0;
  const dasm_Capture* caps = dasm_captures(D, &num);
  ASSERT_GE(num, 3);
  EXPECT_EQ(caps[0].link, -2);  // records below it exist, never begun
  // Twenty puts of four words give 80 words, or 320 bytes, and the buffer doubles up to 512.
  EXPECT_EQ(caps[2].num, 80u);
  EXPECT_EQ(caps[2].size, 512u);
  const uint32_t* buffer = caps[2].buf;
  dasm_begincapture(D, 2);
  put_c(D);
  dasm_endcapture(D);
  caps = dasm_captures(D, &num);
  // Only the count and the RET word remain, in the buffer that was already allocated.
  EXPECT_EQ(caps[2].num, 2u);
  EXPECT_EQ(caps[2].buf, buffer);
}

// The return value and the lasting status are listed apart, because a failed replay is only
// returned while a failed begin or end also sticks to the state.
struct Misuse {
  const char* name;
  int (*steps)(dasm_State* D);
  int returned;
  int status;  // afterwards
};

TEST_F(EncCapture, Misuse) {
  Misuse cases[] = {
      {"begin an active capture", [](dasm_State* D) { dasm_begincapture(D, 0); return dasm_begincapture(D, 0); },
       DASM_S_CAPTURE, DASM_S_CAPTURE},
      {"begin capture 3 twice", [](dasm_State* D) { dasm_begincapture(D, 3); return dasm_begincapture(D, 3); },
       DASM_S_CAPTURE | 3, DASM_S_CAPTURE | 3},
      {"begin a negative index", [](dasm_State* D) { return dasm_begincapture(D, -1); }, DASM_S_CAPTURE,
       DASM_S_CAPTURE},
      {"end with none active", [](dasm_State* D) { return dasm_endcapture(D); }, DASM_S_CAPTURE, DASM_S_CAPTURE},
      {"replay beyond the records", [](dasm_State* D) { return dasm_replaycapture(D, 40); }, DASM_S_CAPTURE,
       DASM_S_OK},
      {"replay a negative index", [](dasm_State* D) { return dasm_replaycapture(D, -1); }, DASM_S_CAPTURE,
       DASM_S_OK},
      {"replay the active capture", [](dasm_State* D) { dasm_begincapture(D, 1); return dasm_replaycapture(D, 1); },
       DASM_S_CAPTURE | 1, DASM_S_OK},
  };
  for (const Misuse& c : cases) {
    // A sticky error would spoil the following case, so each one gets its own state.
    dasm_State* s = nullptr;
    dasm_init(&s, 2);
    EXPECT_EQ(c.steps(s), c.returned) << c.name;
    EXPECT_EQ(dasm_checkstep(s, -1), c.status) << c.name;
    size_t size = 0;
    // Link reports the lasting status. The last case also shows that a capture left open does not
    // make it fail.
    EXPECT_EQ(dasm_link(s, &size), c.status) << c.name;
    dasm_free(s);
  }
}

}  // namespace
