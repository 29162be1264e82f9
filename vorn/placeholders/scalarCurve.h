// Placeholder for the animation curves' script class until the curves file
// provides `ScalarCurve`: its binding registers nothing here. The curves
// subsystem deletes this file and its .cpp.
#pragma once

struct SQVM;

struct ScalarCurve {
  static void bind(SQVM* vm);
};
