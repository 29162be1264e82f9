local t = {}
for (local i = 0; i < 100; i++) t[i] <- i
local n = 0
foreach (k, v in t) { if (k % 2 == 0) delete t[k]; n++ }
print(n + " " + t.len() + "\n")  // expect: 100 50
local sum = 0
foreach (k, v in t) sum += v
print(sum + "\n")  // expect: 2500
local big = 0
foreach (k, v in t) if (v > 90) big++
print(big + "\n")  // expect: 5
local tt = { [1] = "int", [1.0] = "float", ["1"] = "string", [true] = "bool" }
print(tt[1] + " " + tt[1.0] + " " + tt["1"] + " " + tt[true] + " " + tt.len() + "\n")  // expect: int float string bool 4
local nk = {}
nk[null] <- 1  // expect runtime error: null cannot be used as index
