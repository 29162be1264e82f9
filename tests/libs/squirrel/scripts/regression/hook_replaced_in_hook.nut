// A hook that replaces itself: the new hook starts after the old one returns
// and never sees the old hook's own code.
local log = []
function second(type, src, line, name) { if (type == 'c') log.append("2:" + name) }
function first(type, src, line, name) {
  if (type == 'c' && name == "f") { log.append("1:" + name); setdebughook(second); helper() }
}
function helper() { return 0 }
function f() { return 1 }
function g() { return 2 }
setdebughook(first)
f()
g()
setdebughook(null)
foreach (e in log) print(e + "\n")
// expect: 1:f
// expect: 2:g
