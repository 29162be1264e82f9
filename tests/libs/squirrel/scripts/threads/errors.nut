local t = newthread(function(x) { local y = suspend(x + 1); throw "thread failed " + y })
print(t.call(1) + " " + t.getstatus() + "\n")  // expect: 2 suspended
try { t.wakeup("now") } catch (e) { print(e + "\n") }  // expect: thread failed now
print(t.getstatus() + "\n")  // expect: idle
local u = newthread(function() { return "done" })
print(u.call() + "\n")  // expect: done
[2, 1].sort(function(a, b) { suspend(); return 0 })  // expect runtime error: cannot suspend through native calls/metamethods
