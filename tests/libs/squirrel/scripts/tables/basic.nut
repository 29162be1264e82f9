local t = {}
t.a <- 1
t["b"] <- 2
t[3] <- "three"
print(t.len() + " " + t.a + " " + t.b + " " + t[3] + "\n")  // expect: 3 1 2 three
print(("a" in t) + " " + ("z" in t) + " " + (3 in t) + "\n")  // expect: true false true
print((delete t.a) + " " + t.len() + "\n")  // expect: 1 2
local j = { "id": 1, "name": "x", tags = ["p", "q"] }
print(j.id + j.name + j.tags[1] + "\n")  // expect: 1xq
print(t.rawget("b") + " " + t.rawin("b") + "\n")  // expect: 2 true
t.rawset("c", 5)
print(t.c + "\n")  // expect: 5
local keys = []
foreach (k, v in t) keys.push(k.tostring())
keys.sort()
print(keys.len() + ":" + keys.reduce(@(a, b) a + " " + b) + "\n")  // expect: 3:3 b c
t.clear()
print(t.len() + "\n")  // expect: 0
t.missing = 1  // expect runtime error: the index 'missing' does not exist
