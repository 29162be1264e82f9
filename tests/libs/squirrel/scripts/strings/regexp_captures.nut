// capture: a group that took part in the match with some text reports where;
// one that matched nothing or the empty string reports 0,0.
function show(c) { return c.map(@(m) m.begin + "," + m.end).reduce(@(a, b) a + " " + b) }
print(show(regexp("(a)(b)?(c*)").capture("xac")) + "\n")  // expect: 1,3 1,2 0,0 2,3
print(show(regexp("(a)(c*)").capture("xa")) + "\n")  // expect: 1,2 1,2 0,0
print(show(regexp("(a)(c*)").capture("aaa", 1)) + "\n")  // expect: 1,2 1,2 0,0
print(show(regexp("c*").capture("ab")) + "\n")  // expect: 0,0
local s = regexp("b+").search("aabbbc")
print(s.begin + "," + s.end + " " + regexp("a").capture("bbb") + "\n")  // expect: 2,5 null
