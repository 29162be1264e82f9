// CMake builds a target's precompiled headers only for a target with a source
// of its own: this one is the test programs' headers' owner.
