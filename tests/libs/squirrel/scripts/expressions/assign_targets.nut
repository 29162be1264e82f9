local t = { a = 1, arr = [1, 2] }
t.a += 10
t.arr[1] *= 5
t["a"]++
print(t.a + " " + t.arr[1] + "\n")  // expect: 12 10
g <- 1
g += 2
g++
::g *= 2
print(g + "\n")  // expect: 8
local function mk() {
  local x = 1
  return function() { x += 2; x++; return x }
}
local f = mk()
f()
print(f() + "\n")  // expect: 7
local a = 1, b = 2
a = b = 5
print(a + " " + b + "\n")  // expect: 5 5
local c = {}
c.x <- c.y <- 3
print(c.x + c.y + "\n")  // expect: 6
local s = "ab"
s += "cd"
print(s + "\n")  // expect: abcd
