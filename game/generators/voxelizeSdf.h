// Random sample points inside a signed-distance field, handed to a script
// function: one jittered sample per cell of the field's bounds, kept when on
// or inside the surface and thinned exponentially with depth.
#pragma once

struct GenericSDF;
struct ZellClosure;
struct ZellVM;

// Draws from the run's own voxelize state (the random record behind vm's
// user pointer). A null field or callback does nothing; a callback of another
// type is logged and does nothing.
void voxelize_sdf(ZellVM* vm, GenericSDF* sdf, float cell, float falloff, ZellClosure* callback);
