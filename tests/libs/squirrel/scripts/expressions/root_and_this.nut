x <- 10
local function f() { return ::x + x }
print(f() + "\n")  // expect: 20
local t = { x = 1, function get() { return x } }
print(t.get() + "\n")  // expect: 1
function globalFunc() { return "global" }
local obj = { function call() { return globalFunc() } }
print(obj.call() + "\n")  // expect: global
::y <- 3
y = 4
print(::y + "\n")  // expect: 4
