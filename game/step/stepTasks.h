// The task classes of one world step. The game-logic module creates them on the
// shared heap, links them into the step's graph (clone first, then whatever
// order it chooses) and hands the root to the scene. Every task works on
// `new_state`, runs once and is deleted (KILL). The bodies are mostly calls of
// module entries in a fixed order; moving, resolving collisions, recounting
// mana and wrapping at the world's edges are the executable's own.
#pragma once

#include <atomic>

#include "ecs/qy_componentAlloc.h"
#include "mtask/multiTask.h"

class InputStream;
class OutputStream;

#define QY_STEP_TASKS(X)                              \
  X(AddRemoveGameObjsTask, "add/remove objs")         \
  X(CloneWorldStateTask, "clone world state")         \
  X(DetectCollisionsTask, "detect coll")              \
  X(GameObjAITask, "ai stuff")                        \
  X(GameObjLogicTask, "gameobj logic")                \
  X(MoveObjectsTask, "move objs")                     \
  X(PostCollLogicTask, "post coll logic")             \
  X(ProcessEventsTask, "events")                      \
  X(RecalcOwnedManaTask, "recalc mana")               \
  X(ResolveCollisionsTask, "resolve coll")            \
  X(WrapObjectsTask, "wrap objs")

#define QY_STEP_TASK_CLASS(Name, label)          \
  class Name : public MultiTask, public EngineHeapAlloc { \
   public:                                                 \
    Name() : MultiTask(label) {}                           \
    Result process() override;                             \
    void save(OutputStream&) {}                            \
    void load(InputStream&) {}                             \
  };
QY_STEP_TASKS(QY_STEP_TASK_CLASS)
#undef QY_STEP_TASK_CLASS

// Set when the wrap task starts the tail tracker; the scene's end task stops it
// then, and the next step clears the flag. The scene's step driver defines it.
extern std::atomic<bool> tailTimingStarted;
