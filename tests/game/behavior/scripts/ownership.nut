// A node or action lives while its instance or a holder does.
local start = native_blocks();
local n = FlockBehavior();
echo(native_blocks() - start);  // expect: 1
n = null;
echo(native_blocks() - start);  // expect: 0

// In a tree: the sequence, its child list and the leaf.
local seq = SequenceBehavior();
local leaf = FlockBehavior();
seq.append(leaf);
seq.append(null);
echo(describe(leaf));  // expect: FlockBehavior refs=2
echo(describe(seq));  // expect: SequenceBehavior children=1 refs=1
leaf = null;
echo(native_blocks() - start);  // expect: 3
seq = null;
echo(native_blocks() - start);  // expect: 0

local rep = IKRepeat(0);
local act = IKCopyTransform(obj(1), obj(2));
rep.addAction(act);
act = null;
echo(describe(rep));  // expect: IKRepeat iterations=0 actions=1 refs=1
rep = null;
echo(native_blocks() - start);  // expect: 0

// A wrong argument fails in the binding before anything is made.
IKApplyLimb(obj(1), obj(2), 1, 2, "up");
// expect runtime error: Exception in native function
