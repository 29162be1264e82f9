// Names a later release added are free for scripts: a table method sees the
// globals `keys`, `values` and `filter`, and `rawcall` is an ordinary name.
::keys <- @() "global keys"
::values <- @() "global values"
::filter <- @(x) "global filter " + x
local t = {
  function show() { return keys() + ", " + values() + ", " + filter(1) }
}
print(t.show() + "\n")  // expect: global keys, global values, global filter 1
print(("keys" in {}) + " " + {}.rawin("values") + "\n")  // expect: false false
local rawcall = 3
print(rawcall + "\n")  // expect: 3
function two(a, b) { return a + b }
try { two(1) } catch (e) print(e + "\n")  // expect: wrong number of parameters
try { two(1, 2, 3) } catch (e) print(e + "\n")  // expect: wrong number of parameters
try { split("a,b", ",", true) } catch (e) print(e + "\n")  // expect: wrong number of parameters
print(escape("q\"") + "\n")  // expect: q\"
local empty = {}
empty.keys()  // expect runtime error: the index 'keys' does not exist
