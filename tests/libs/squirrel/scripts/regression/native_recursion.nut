// Recursion through metamethods and natives ends in "stack overflow", not a crash.
class A { function _get(k) { return this[k + "x"] } }
try { A().foo } catch (e) { print(e + "\n") }  // expect: stack overflow
class S { function _tostring() { return "" + this } }
try { print(S()) } catch (e) { print(e + "\n") }  // expect: stack overflow
function sorter(n) { [2, 1].sort(function(a, b) { return sorter(n + 1) }) }
try { sorter(0) } catch (e) { print(e + "\n") }  // expect: stack overflow
function threads(n) { return newthread(threads).call(n + 1) }
try { threads(0) } catch (e) { print(e + "\n") }  // expect: stack overflow
local t = {}
t.setdelegate({ _get = function(k) { return t[k] } })
try { t.x } catch (e) { print(e + "\n") }  // expect: stack overflow
print("still alive\n")  // expect: still alive
