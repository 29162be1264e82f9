// The headless device fixture held as a member of a fixture whose base is
// another test fixture: the owner runs its set-up and tear-down inside its own.
#pragma once

#include "dx9_fixture.h"

struct MemberDevice : Dx9Test {
  void TestBody() override {}
  using Dx9Test::SetUp;
  using Dx9Test::TearDown;
  using Dx9Test::window;
};
