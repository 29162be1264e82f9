class Counter {
  n = 0
  step = 1
  function add(k) { n += k * step; return this }
  function get() { return n }
}
local c = Counter()
for (local i = 0; i < 5000000; i++) c.add(i & 7)
print(c.get() + "\n")
