// An error reaches the error handler when nothing catches it, and when it leaves
// a function run by `call` or `acall` or a thread, even if the caller catches
// it; not from inside `pcall`, `pacall` or a native's callback, nor from a plain
// call whose caller catches it. `pcall` hides only what its own call does.
seterrorhandler(function(e) { print("handler " + e + "\n") })
function thrower() { throw "oops" }
function woken() { local t = newthread(function() { suspend(); thrower() }); t.call(); t.wakeup() }
local runs = [
  ["call", @() thrower.call(this)],
  ["acall", @() thrower.acall([this])],
  ["pcall", @() thrower.pcall(this)],
  ["pacall", @() thrower.pacall([this])],
  ["plain", @() thrower()],
  ["sort", @() [2, 1].sort(@(a, b) thrower())],
  ["call in pcall", @() (@() thrower.call(this)).pcall(this)],
  ["pcall in call", @() (@() thrower.pcall(this)).call(this)],
  ["thread", @() newthread(thrower).call()],
  ["wakeup", woken],
]
foreach (r in runs) {
  try { r[1]() } catch (e) print(r[0] + " caught " + e + "\n")
}
// expect: handler oops
// expect: call caught oops
// expect: handler oops
// expect: acall caught oops
// expect: pcall caught oops
// expect: pacall caught oops
// expect: plain caught oops
// expect: sort caught oops
// expect: handler oops
// expect: call in pcall caught oops
// expect: handler oops
// expect: pcall in call caught oops
// expect: handler oops
// expect: thread caught oops
// expect: handler oops
// expect: wakeup caught oops
// expect: handler in compare
[3, 1, 2].sort(function(a, b) { throw "in compare" })  // expect runtime error: in compare
