local a = []
for (local i = 0; i < 100000; i++) a.append(i)
local total = 0
for (local r = 0; r < 40; r++) {
  local n = a.len()
  for (local i = 0; i < n; i++) total += a[i]
  foreach (v in a) total -= v
  foreach (i, v in a) a[i] = v + 1
}
print(total + " " + a[0] + "\n")
