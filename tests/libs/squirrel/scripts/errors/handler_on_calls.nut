// Only an error no try catches reaches the error handler: not one inside a
// function run by `call`, `acall`, `pcall` or `pacall` or a plain call, each
// inside a try; an uncaught one does, also from inside a native's callback.
seterrorhandler(function(e) { print("handler " + e + "\n") })
function thrower() { throw "oops" }
local runs = [
  ["call", @() thrower.call(this)],
  ["acall", @() thrower.acall([this])],
  ["pcall", @() thrower.pcall(this)],
  ["pacall", @() thrower.pacall([this])],
  ["plain", @() thrower()],
]
foreach (r in runs) {
  try { r[1]() } catch (e) print(r[0] + " caught " + e + "\n")
}
// expect: call caught oops
// expect: acall caught oops
// expect: pcall caught oops
// expect: pacall caught oops
// expect: plain caught oops
// expect: handler in compare
[3, 1, 2].sort(function(a, b) { throw "in compare" })  // expect runtime error: in compare
