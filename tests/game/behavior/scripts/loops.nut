// A node that holds its container cannot go under it: every update would loop.
local seq = SequenceBehavior();
local inner = ParallelBehavior();
seq.append(inner);
echo(describe(seq));  // expect: SequenceBehavior children=1 refs=1
inner.append(seq);
// expect runtime error: Exception in native function
