// The generator script API: every native class, field, method, function and
// constant generator scripts reach, declared into one compile context.
#pragma once

#include <emmintrin.h>

class ZellSymbols;
struct GenericSDF;
struct NegSDF;
struct TransformSDF;

void bind_generator_classes(ZellSymbols& context);

// What the constructors of the fields that wrap one child build; a null child
// never reaches them (the constructor's thunk refuses it).
NegSDF* new_neg_sdf(GenericSDF* child);
TransformSDF* new_transform_sdf(GenericSDF* child, __m128 position, __m128 rotation, __m128 scale);
