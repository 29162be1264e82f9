local t = {}
for (local i = 0; i < 5000; i++) t["key" + i] <- i
local sum = 0, n = 0
for (local r = 0; r < 600; r++) {
  foreach (k, v in t) { sum += v; n++ }
}
print(sum + " " + n + "\n")
