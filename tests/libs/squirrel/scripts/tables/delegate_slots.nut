// Assignment through delegates, `in`, rawget and null keys.
local bottom = { x = 1 }
local mid = { y = 2 }.setdelegate(bottom)
local t = {}.setdelegate(mid)
t.x = 10  // found two delegates up: set there, not in t
t.y = 20
print(t.rawin("x") + " " + t.rawin("y") + " " + bottom.x + " " + mid.y + "\n")  // expect: false false 10 20
local log = []
local watched = {}.setdelegate({ k = 0, _set = function(key, val) { log.append(key) } })
watched.k = 5  // the delegate holds `k`: no _set
watched.other = 6
print(log.len() + " " + log[0] + " " + watched.getdelegate().k + "\n")  // expect: 1 other 5
// a _set two delegates away is called as a _get there is, and its own error shows
local farSet = function(key, val) { if (key == "bad") throw "cannot set " + key; log.append(key) }
local far = {}.setdelegate({ own = 1 }.setdelegate({ _set = farSet }))
far.z = 7
try { far.bad = 1 } catch (e) print(e + "\n")  // expect: cannot set bad
print(log.top() + " " + far.rawin("z") + "\n")  // expect: z false
local silent = { _get = function(key) { throw null } }
local outer = {}.setdelegate({}.setdelegate(silent))
try { outer.missing } catch (e) print(e + "\n")  // expect: the index 'missing' does not exist
local dyn = {}.setdelegate({ inherited = 1, _get = @(key) 42 })
print(("inherited" in dyn) + " " + ("anything" in dyn) + " " + ("len" in dyn) + " " + dyn.anything + "\n")
// expect: false false false 42
class K { m = 1; function f() {} }
local k = K()
print(("m" in k) + " " + ("f" in k) + " " + ("getclass" in k) + " " + ("f" in K) + "\n")  // expect: true true false true
local empty = {}
try { empty.rawget("nope") } catch (e) print(e + "\n")  // expect: the index doesn't exist
local n = {}
try { n[null] = 1 } catch (e) print(e + "\n")  // expect: the index 'null' does not exist
try { n[null] } catch (e) print(e + "\n")  // expect: the index 'null' does not exist
n[null] <- 1  // expect runtime error: null cannot be used as index
