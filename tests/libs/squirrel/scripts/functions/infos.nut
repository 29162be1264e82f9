// getinfos, tostring of functions, and a local function's own name.
local anon = function(a, b, ...) {}
local i = anon.getinfos()
print(i.name + " " + i.native + " " + i.parameters.reduce(@(p, c) p + "," + c) + "\n")  // expect: null false this,a,b,vargv,...
function named(x) {}
print(named.getinfos().name + " " + named.getinfos().parameters.len() + "\n")  // expect: named 2
local p = print.getinfos()
print(p.native + " " + p.typecheck + " " + p.paramscheck + "\n")  // expect: true null 2
local s = split.getinfos()
print(s.typecheck.len() + " " + s.paramscheck + "\n")  // expect: 3 3
print((anon + "").slice(0, 14) + " " + print.tostring().slice(0, 14) + "\n")  // expect: (function : 0x (function : 0x
class T { function _tostring() { return 5 } }
print((T() + "").slice(0, 13) + "\n")  // expect: (instance : 0
local function self_blind() { return self_blind }
self_blind()  // expect runtime error: the index 'self_blind' does not exist
