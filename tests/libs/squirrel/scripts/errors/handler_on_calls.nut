// An error inside a function run by `call` or `acall` reaches the error handler
// even when the script catches it; pcall, pacall and a plain call inside try do not.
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
// expect: handler oops
// expect: call caught oops
// expect: handler oops
// expect: acall caught oops
// expect: pcall caught oops
// expect: pacall caught oops
// expect: plain caught oops
