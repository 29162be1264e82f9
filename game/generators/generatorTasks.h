// The process-wide registry of generator tasks and the world-script natives
// that start them, poll them, wait for them and remove them. Ids start at 1
// and are never reused; a call whose parameters are refused still takes one.
#pragma once

#include "cont/qy_dynArray.h"
#include "cont/qy_string.h"
#include "squirrel/sqbind_object.h"

struct GenParam;
struct SQVM;

// Copies the script value into out (tag and blocks); throws
// sqbind::SquirrelError. What was built before an error stays releasable.
void gen_param_from_script(const sqbind::SqObject& value, GenParam* out);

int add_generator_task(const char* name, sqbind::SqObject params);
// -1 unknown, failed or refused; 0 not finished; 1 finished.
int get_generator_task_status(int id);
// Replaces out with the task's modules once it has finished; else leaves it.
void get_generator_task_files(int id, DynArray<String>& out);
// Run other tasks on this thread until every id (an array of ints) is done.
void wait_for_generators(sqbind::SqObject ids);
void wait_for_all_generators();
// A task still queued or running leaves the registry at once and is freed once
// it has finished.
void remove_generator_task(int id);
void remove_finished_generator_tasks();
// Frees what is left after the task threads have stopped.
void free_generator_tasks();

// The six natives, into the root table.
void bind_generators(SQVM* vm);
