function counter() {
  local n = 0
  return { inc = function() { n++; return n }, get = function() { return n } }
}
local c = counter()
c.inc(); c.inc()
print(c.get() + "\n")  // expect: 2
local fns = []
for (local i = 0; i < 3; i++) {
  local j = i * 10
  fns.append(function() { return j })
}
print(fns[0]() + " " + fns[1]() + " " + fns[2]() + "\n")  // expect: 0 10 20
local function outer() {
  local a = 1
  local function mid() {
    local function inner() { a += 1; return a }
    return inner
  }
  local f = mid()
  f(); f()
  return a
}
print(outer() + "\n")  // expect: 3
local fact = null
fact = function(n) { return n <= 1 ? 1 : n * fact(n - 1) }
print(fact(10) + "\n")  // expect: 3628800
// a returned local that a surviving closure still sees keeps its value there
local keep = null
local function escape() { local t = {v = 5}; keep = function() { return t }; return t }
local got = escape()
print((keep() == got) + " " + keep().v + "\n")  // expect: true 5
