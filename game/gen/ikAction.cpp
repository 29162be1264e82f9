// The base action. Defined with the world, not with the actions, so that every
// user of the component records (which release actions) has the base's type
// information and table without linking the solver.
#include "gen/ikAction.h"

#include "misc/qy_fatal.h"

void IKAction::perform(IKSolverFields*) {}
void IKAction::transform(__m128, __m128, float) {}
void IKAction::save(OutputStream&) { ASSERT(false); }
void IKAction::load(InputStream&) { ASSERT(false); }
const char* IKAction::checkIndices(int) const { return nullptr; }
