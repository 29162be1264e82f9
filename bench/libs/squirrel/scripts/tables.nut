local keys = []
for (local i = 0; i < 1000; i++) keys.append("key" + i)
local t = {}
foreach (k in keys) t[k] <- 0
local sum = 0
for (local r = 0; r < 5000; r++) {
  foreach (k in keys) {
    t[k] = t[k] + 1
    sum += t[k] - r
  }
  local p = { x = r, y = r + 1 }
  sum += p.x + p.y
}
print(sum + "\n")
