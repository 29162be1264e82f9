/*
 * Registers the behaviour nodes as script classes, each with a constructor that scripts call to
 * create a node. Every class but the root names its parent by string, and parents are bound before
 * the classes that name them. The scripted node goes through a wrapper because its constructor
 * takes a script function.
 */
#include "behavior/behaviorScript.h"

#include "behavior/behaviorNodes.h"
#include "gen/scriptCtor.h"

namespace {

// A scripted node takes its own reference on the function; the argument's is
// dropped once the instance holds the node.
void scripted_ctor(sqbind::SqObject fn, SQVM* vm) {
  script_ctor<ScriptedBehavior, const sqbind::SqObject&>(fn, vm);
  fn.release();
}

}  // namespace

void bind_behavior_classes(SQVM* vm) {
  using sqbind::ClassBinder;
  ClassBinder<BaseBehavior>(vm, "BaseBehavior", nullptr).ctor(&script_ctor<BaseBehavior>);
  ClassBinder<BehaviorContainer>(vm, "BehaviorContainer", "BaseBehavior")
      .ctor(&script_ctor<BehaviorContainer>)
      .method(&BehaviorContainer::append, "append");
  // Sequence and parallel nodes bind no "append" of their own; they inherit it from
  // BehaviorContainer.
  ClassBinder<SequenceBehavior>(vm, "SequenceBehavior", "BehaviorContainer").ctor(&script_ctor<SequenceBehavior>);
  ClassBinder<ParallelBehavior>(vm, "ParallelBehavior", "BehaviorContainer").ctor(&script_ctor<ParallelBehavior>);
  ClassBinder<ScriptedBehavior>(vm, "ScriptedBehavior", "BaseBehavior").ctor(&scripted_ctor);
  ClassBinder<FlockBehavior>(vm, "FlockBehavior", "BaseBehavior").ctor(&script_ctor<FlockBehavior>);
  ClassBinder<ConsumeManaBehavior>(vm, "ConsumeManaBehavior", "BaseBehavior").ctor(&script_ctor<ConsumeManaBehavior>);
}
