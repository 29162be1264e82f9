class A {
  x = 1
  static S = "static"
  arr = [1]
  function get() { return x }
}
local a1 = A(), a2 = A()
a1.x = 5
print(a1.x + " " + a2.x + " " + (a1.arr == a2.arr) + "\n")  // expect: 5 1 true
print(("x" in a1) + " " + ("nope" in a1) + " " + a1.rawin("get") + "\n")  // expect: true false true
print((A.x) + " " + A.S + " " + a1.rawget("x") + "\n")  // expect: 1 static 5
local c = clone a1
c.x = 9
print(a1.x + " " + c.x + " " + (c instanceof A) + "\n")  // expect: 5 9 true
print((1 instanceof A) + " " + ({} instanceof A) + "\n")  // expect: false false
local B = class extends A { function get() { return "B" + base.get() } }
print(B().get() + "\n")  // expect: B1
class Ctor { v = null; constructor(...) { v = vargv.len() } }
print(Ctor(1, 2, 3).v + "\n")  // expect: 3
a1.y <- 1  // expect runtime error: class instances do not support the new slot operator
