local t = { name = "t", function who() { return name } }
local u = { name = "u" }
print(t.who.call(u) + "\n")  // expect: u
print(t.who.acall([u]) + "\n")  // expect: u
local bound = t.who.bindenv(u)
print(bound() + "\n")  // expect: u
function sum(a, b) { return a + b }
print(sum.pcall(this, 2, 3) + "\n")  // expect: 5
local infos = sum.getinfos()
print(infos.name + " " + infos.native + " " + infos.parameters.len() + "\n")  // expect: sum false 3
