// A shared library that is not a game-logic module: it lacks the lookup export.
extern "C" int not_a_module() { return 1; }
