#pragma once

// The main loop's once-a-second work: with developer keys, reloads of changed
// shaders, textures, meshes and point clouds; the scene's periodic step; saving
// changed settings; then the file changes are forgotten.
void once_a_second();
