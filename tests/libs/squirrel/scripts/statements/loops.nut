local i = 0, s = 0
while (i < 10) { i++; if (i % 2) continue; s += i }
print(s + "\n")  // expect: 30
local j = 0
do { j++ } while (j < 5)
print(j + "\n")  // expect: 5
local k
for (k = 0; k < 3; k++) {}
print(k + "\n")  // expect: 3
local str = ""
foreach (c in "abc") str += c.tochar()
print(str + "\n")  // expect: abc
local total = 0
foreach (idx, v in [10, 20]) total += idx + v
print(total + "\n")  // expect: 31
local cnt = 0
for (;;) { if (++cnt == 3) break }
print(cnt + "\n")  // expect: 3
