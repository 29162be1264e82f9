// The whole program with a request to end arriving the moment its start-up is
// over: the start's own call (the new game's start), queued to run when safe,
// is still waiting when the close comes, as when a signal lands there.
#include "mainLoop.h"
#include "programCalls.h"

namespace {

AppCalls calls;
void (*program_init_scene)() = nullptr;

void init_scene_then_quit() {
  program_init_scene();
  quit_requested = true;
}

}  // namespace

int main(int argc, char** argv) {
  calls = program_calls();
  program_init_scene = calls.init_scene;
  calls.init_scene = init_scene_then_quit;
  return app_main(argc, argv, calls);
}
