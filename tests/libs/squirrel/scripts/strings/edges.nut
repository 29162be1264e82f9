// format, find, slice and split at their edges.
local nul = format("%c", 0)
print(nul.len() + " " + (nul[0] == 0) + " " + format("a%cb", 0).len() + "\n")  // expect: 1 true 3
local finds = [["abc", "", 0], ["abc", "", 2], ["abc", "", 3], ["abc", "", 9], ["", "", 0], ["abc", "c", 2],
               ["abc", "c", 3], ["abc", "a", -1]]
print(finds.map(@(f) f[0].find(f[1], f[2]) + "").reduce(@(p, c) p + " " + c) + "\n")
// expect: 0 2 null null null 2 null null
print("".find("") + " " + "abc".find("") + "\n")  // expect: null 0
print("abc".slice() + " " + "abc".slice(1) + " " + [1, 2, 3].slice().len() + "\n")  // expect: abc bc 3
local parts = split(",a,,b,,,c,", ",")
print(parts.len() + " " + parts.reduce(@(p, c) p + "|" + c) + "\n")  // expect: 3 a|b|c
print(split(",,,", ",").len() + " " + split("", ",").len() + " " + split("a b;c", " ;").len() + "\n")  // expect: 0 0 3
split("abc", "")  // expect runtime error: empty separators string
