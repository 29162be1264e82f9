local a = [3, 1, 2]
a.push(5).append(4)
print(a.len() + " " + a.top() + "\n")  // expect: 5 4
a.sort()
local s = ""; foreach (i, v in a) s += i + ":" + v + " "
print(s + "\n")  // expect: 0:1 1:2 2:3 3:4 4:5 
a.reverse()
print(a[0] + " " + a.pop() + " " + a.len() + "\n")  // expect: 5 1 4
a.insert(1, 9)
print(a.remove(0) + " " + a[0] + "\n")  // expect: 5 9
print(a.slice(1).len() + " " + a.slice(-2)[0] + "\n")  // expect: 3 3
local ins = [1, 2]
ins.insert(2, 3)
print(ins.len() + " " + ins[2] + "\n")  // expect: 3 3
local cut = [1, 2, 3, 4].slice(1, -1)
print(cut.len() + " " + cut[0] + " " + cut[1] + "\n")  // expect: 2 2 3
local m = [1, 2, 3].map(@(x) x * x)
print(m[2] + " " + [1, 2, 3, 4].filter(@(i, v) v % 2 == 0).len() + "\n")  // expect: 9 2
print([5, 6].find(6) + " " + ([5].find(7) == null) + "\n")  // expect: 1 true
local b = array(3, 0)
b.resize(5, 7)
print(b[0] + " " + b[4] + " " + b.len() + "\n")  // expect: 0 7 5
b.extend([1, 2])
print(b.len() + "\n")  // expect: 7
local c = [1, 2, 3]
c.apply(@(x) x + 1)
print(c[0] + "\n")  // expect: 2
local d = ["b", "c", "a"]
d.sort(@(x, y) y <=> x)
print(d[0] + d[1] + d[2] + "\n")  // expect: cba
b.clear()
print(b.len() + "\n")  // expect: 0
local e = []
e[0] = 1  // expect runtime error: the index '0' does not exist
