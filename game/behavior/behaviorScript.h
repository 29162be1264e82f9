// The behaviour-node classes as script classes, for the game-logic module's
// binding of the game-object classes into a VM.
#pragma once

struct SQVM;

// BaseBehavior, then BehaviorContainer with "append" and the nodes derived from
// them, each with its script constructor; "GameObj_Stored" must be bound too
// before a scripted node runs.
void bind_behavior_classes(SQVM* vm);
