local t = {}
for (local i = 0; i < 100; i++) t[i] <- i
local n = 0
foreach (k, v in t) { if (k % 2 == 0) delete t[k]; n++ }
print(n + " " + t.len() + "\n")  // expect: 100 50
local sum = 0
foreach (k, v in t) sum += v
print(sum + "\n")  // expect: 2500
local vals = t.values()
print(vals.len() + "\n")  // expect: 50
local f = t.filter(@(k, v) v > 90)
print(f.len() + "\n")  // expect: 5
local tt = { [1] = "int", [1.0] = "float", ["1"] = "string", [true] = "bool" }
print(tt[1] + " " + tt[1.0] + " " + tt["1"] + " " + tt[true] + " " + tt.len() + "\n")  // expect: int float string bool 4
local nk = {}
nk[null] <- 1  // expect runtime error: null cannot be used as index
