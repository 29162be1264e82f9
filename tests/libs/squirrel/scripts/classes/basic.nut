class Vec {
  x = 0; y = 0
  constructor(a, b) { x = a; y = b }
  function len2() { return x * x + y * y }
  function _add(o) { return Vec(x + o.x, y + o.y) }
  function _tostring() { return "(" + x + "," + y + ")" }
  static ORIGIN = "origin"
}
local v = Vec(1, 2) + Vec(3, 4)
print(v + " " + v.len2() + "\n")  // expect: (4,6) 52
print(Vec.ORIGIN + " " + v.ORIGIN + "\n")  // expect: origin origin
print((v instanceof Vec) + " " + (v.getclass() == Vec) + "\n")  // expect: true true
class Base {
  name = "base"
  constructor() { ::print("Base ctor\n") }
  function who() { return "Base " + name }
  function call_who() { return who() }
}
class Derived extends Base {
  constructor() { base.constructor(); ::print("Derived ctor\n") }
  function who() { return "Derived/" + base.who() }
}
local d = Derived()  // expect: Base ctor
// expect: Derived ctor
print(d.call_who() + "\n")  // expect: Derived/Base base
print((d instanceof Base) + " " + (Derived.getbase() == Base) + "\n")  // expect: true true
Vec.extra <- function() { return "extra" }
print(v.extra() + "\n")  // expect: extra
local inst = Vec.instance()
print(inst.x + "\n")  // expect: 0
Vec.newfield <- 1  // expect runtime error: trying to modify a class that has already been instantiated
