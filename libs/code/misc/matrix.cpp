// General 4 x 4 inverse by cofactors. The 2 x 2 minors of the top two rows (s) and
// of the bottom two rows (c) give both the determinant and every cofactor.
#include "misc/qy_matrix.h"

// The minors pair up by complementary columns: s0 takes columns 0 and 1, c5 columns 2 and 3, so s0
// * c5 is one term of the determinant. The matrix must be invertible, as nothing here tests for a
// determinant of zero.
Matrix44 Matrix44::inverse() const {
  alignas(16) float m[4][4];
  // _mm_store_ps needs a 16-byte aligned target, hence the alignas on m.
  for (int i = 0; i < 4; i++) _mm_store_ps(m[i], r[i]);

  float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];

  float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];

  // Expansion along the top two rows. For a diagonal of 2, 1, 1, 1 only s0 = 2 and c5 = 1 count,
  // so inv is 0.5.
  float inv = 1.0f / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);

  Matrix44 out;
  // The cofactors are written already transposed: entries 0 and 1 of each row use the c minors,
  // entries 2 and 3 the s minors. In the diagonal example the first entry is 1 * 1 * 0.5 = 0.5.
  out.r[0] = make_vec4(m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3,
                       -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3,
                       m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3,
                       -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * inv;
  out.r[1] = make_vec4(-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1,
                       m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1,
                       -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1,
                       m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * inv;
  out.r[2] = make_vec4(m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0,
                       -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0,
                       m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0,
                       -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * inv;
  out.r[3] = make_vec4(-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0,
                       m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0,
                       -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0,
                       m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * inv;
  return out;
}
