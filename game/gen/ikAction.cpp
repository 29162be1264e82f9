// The base action. Defined with the world, not with the actions, so that every
// user of the component records (which release actions) has the base's type
// information and table without linking the solver.
#include "gen/ikAction.h"

#include "misc/qy_fatal.h"

void IKAction::perform(IKSolverFields*) {}
void IKAction::transform(__m128, __m128, float) {}
// A script can make the bare base and hang it in a tree, where it does nothing:
// it is saved as the repeat that does nothing (the name, no children, no pass),
// rather than ending the game at the save.
void IKAction::save(OutputStream& out) {
  out.writeShortString("IKRepeat");
  out.put(uint32_t(0));
  out.put(int32_t(-1));
}
void IKAction::load(InputStream&) { ASSERT(false); }
const char* IKAction::checkIndices(int) const { return nullptr; }
