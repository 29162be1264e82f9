class Num {
  v = 0
  constructor(x) { v = x }
  function _sub(o) { return Num(v - o.v) }
  function _mul(o) { return Num(v * o.v) }
  function _div(o) { return Num(v / o.v) }
  function _modulo(o) { return Num(v % o.v) }
  function _unm() { return Num(-v) }
  function _cmp(o) { return v <=> o.v }
  function _typeof() { return "Num" }
  function _cloned(orig) { v = orig.v + 100 }
  function _call(env, a) { return v + a }
  function _get(k) { if (k == "double") return v * 2; throw null }
  function _set(k, val) { if (k == "double") { v = val / 2; return } throw null }
  function _nexti(prev) { if (prev == null) return "v"; return null }
}
local a = Num(7), b = Num(2)
print((a - b).v + " " + (a * b).v + " " + (a / b).v + " " + (a % b).v + " " + (-a).v + "\n")  // expect: 5 14 3 1 -7
print((a > b) + " " + (a < b) + " " + typeof a + "\n")  // expect: true false Num
print((clone a).v + " " + a(3) + " " + a.double + "\n")  // expect: 107 10 14
a.double = 10
print(a.v + "\n")  // expect: 5
foreach (k, v in a) print(k + "=" + v + "\n")  // expect: v=5
class Tracker {
  static log = []
  function _inherited(attrs) { ::print("inherited\n") }
  function _newmember(k, v, attrs, isstatic) { log.append(k) }
}
class Sub extends Tracker {  // expect: inherited
  a = 1
  function b() {}
}
print(Tracker.log.len() + " " + Tracker.log[0] + "\n")  // expect: 2 a
// _cmp deciding a branch: the condition's jump must survive the call
local order = ""
if (a < b) order += "lt "; else order += "ge "
if (b < a) order += "lt "; else order += "ge "
for (local i = Num(0), n = 0; i < Num(3) && n < 9; n++) { order += n; i = Num(i.v + 1) }
print(order + "\n")  // expect: ge lt 012
