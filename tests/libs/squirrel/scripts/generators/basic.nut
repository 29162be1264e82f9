function geny(n) { for (local i = 1; i <= n; i += 1) yield i; return null }
local g = geny(3)
local x
while (x = resume g) print(x)
print("\n")  // expect: 123
print(g.getstatus() + "\n")  // expect: dead
local s = ""
foreach (i, v in geny(3)) s += i + ":" + v + " "
print(s + "\n")  // expect: 0:1 1:2 2:3 
function fibgen() { local a = 0, b = 1; while (true) { yield a; local t = a + b; a = b; b = t } }
local fg = fibgen()
local out = []
for (local i = 0; i < 10; i++) out.append(resume fg)
print(out[9] + " " + fg.getstatus() + "\n")  // expect: 34 suspended
function thrower() { yield 1; throw "gen error" }
local tg = thrower()
resume tg
try { resume tg } catch (e) { print(e + " " + tg.getstatus() + "\n") }  // expect: gen error dead
resume tg  // expect runtime error: resuming dead generator
