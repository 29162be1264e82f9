#include "gen/baseBehavior.h"

#include "misc/qy_streams.h"

int BaseBehavior::update(GameObj_Stored&) { return -1; }

// A script can hang a bare base node (or a bare container) on an object; both
// act like an empty sequence, so that is what they are saved as rather than
// ending the game at the save.
void BaseBehavior::save(OutputStream& out) {
  out.writeShortString("Seq");
  out.put(uint32_t(0));
}

// No saved tag makes a bare base node.
void BaseBehavior::load(InputStream&) {}
void BaseBehavior::doImgui() {}
