// -0.0 and 0.0 stay two values in one function's constants and two table keys.
local neg = -0.0, pos = 0.0
print((1.0 / neg) + " " + (1.0 / pos) + " " + (neg == pos) + "\n")  // expect: -inf inf true
local t = {}
t[-0.0] <- "neg"
t[0.0] <- "pos"
print(t.len() + " " + t[-0.0] + " " + t[0.0] + "\n")  // expect: 2 neg pos
local u = { [0.0] = 1 }
print((-0.0 in u) + " " + (0.0 in u) + "\n")  // expect: false true
