// suspend() without a value hands the caller's `this`: the root table.
local th = newthread(function() { local r = suspend(); return "woke with " + r })
local first = th.call()
print((first == getroottable()) + " " + th.getstatus() + "\n")  // expect: true suspended
print(th.wakeup(5) + " " + th.getstatus() + "\n")  // expect: woke with 5 idle
try { newthread(1) } catch (e) print(e + "\n")  // expect: parameter 1 has an invalid type 'integer' ; expected: 'function|function'
