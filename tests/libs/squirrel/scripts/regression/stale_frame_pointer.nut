// A metamethod call grows the call stack while an instruction is running.
class V { v = 0; constructor(x) { v = x } function _add(o) { return V(v + o.v) } }
local acc = V(0)
for (local i = 0; i < 100; i++) acc = acc + V(i)
print(acc.v + "\n")  // expect: 4950
local t = {}.setdelegate({ _newslot = function(k, v) { ::print("ns " + k + "\n") } })
t.once <- 1  // expect: ns once
print("after\n")  // expect: after
