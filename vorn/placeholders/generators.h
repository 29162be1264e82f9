// Placeholders for the procedural object generators until they exist: their
// world-script natives and the clean-up of finished generator tasks. The
// generator-task subsystem deletes this file and its .cpp.
#pragma once

struct SQVM;

// Registers nothing here.
void bind_generators(SQVM* vm);
// There are no generator tasks here.
void remove_finished_generator_tasks();
