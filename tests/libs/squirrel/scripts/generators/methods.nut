class Range {
  lo = 0; hi = 0
  constructor(a, b) { lo = a; hi = b }
  function each() { for (local i = lo; i < hi; i++) yield i * 10 }
}
local r = Range(1, 4)
local out = ""
foreach (v in r.each()) out += v + " "
print(out + "\n")  // expect: 10 20 30 
function withtry() {
  try { yield 1; throw "x" } catch (e) { yield "caught " + e }
  yield 3
}
local g = withtry()
print(resume g + " " + resume g + " " + resume g + "\n")  // expect: 1 caught x 3
function args(a, b = 5) { yield a + b }
function rest(a, ...) { yield a + vargv.len() }
print(resume args(1) + " " + resume args(1, 2) + " " + resume rest(1, 2, 3, 4) + "\n")  // expect: 6 3 4
local gen = r.each()
print(typeof gen + " " + gen.getstatus() + "\n")  // expect: generator suspended
