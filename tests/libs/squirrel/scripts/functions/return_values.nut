// What a call leaves in the register it writes: the returned value, null for a
// bare `return` or a body that ends, also where that register held a value.
function bare() { return }
function ends() {}
function one() { return 1 }
local x = 5, y = 6, z = 7
x = bare()
y = ends()
z = one()
print(x + " " + y + " " + z + "\n")  // expect: null null 1
local t = { a = 1 }
t.a = bare()
print(t.a + " " + one() + " " + bare() + " " + ends() + "\n")  // expect: null 1 null null
// A returned local a closure still sees is copied out, not taken from it.
local kept = {}
function capture() {
  local v = "seen"
  kept.get <- @() v
  return v
}
print(capture() + " " + kept.get() + "\n")  // expect: seen seen
class C {
  v = 0
  function set(n) { v = n; return this }
  function get() { return v }
}
local c = C()
print(c.set(3).get() + " " + c.set(4).set(5).get() + "\n")  // expect: 3 5
