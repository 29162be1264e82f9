/*
 * Empty bodies: binding leaves the VM untouched and clean-up removes nothing.
 */
#include "generators.h"

void bind_generators(SQVM*) {}

void remove_finished_generator_tasks() {}
