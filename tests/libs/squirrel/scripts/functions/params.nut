function f(a, b = 2, c = "c") { return a + " " + b + " " + c }
print(f(1) + "|" + f(1, 5) + "|" + f(1, 5, 6) + "\n")  // expect: 1 2 c|1 5 c|1 5 6
function va(a, ...) {
  local s = a + ":" + vargv.len()
  foreach (v in vargv) s += "," + v
  return s
}
print(va(1) + " " + va(1, 2, 3) + "\n")  // expect: 1:0 1:2,2,3
local l = @(x) x * 2
print(l(21) + "\n")  // expect: 42
local add = @(a, b) a + b
print([1, 2, 3].reduce(add) + "\n")  // expect: 6
function g(a) { return a }
g(1, 2)  // expect runtime error: wrong number of parameters
