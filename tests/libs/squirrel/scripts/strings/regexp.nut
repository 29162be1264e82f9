local ex = regexp(@"(\d+) ([a-zA-Z]+)(\p)")
local string = "stuff 123 Test;"
local res = ex.capture(string)
foreach (i, val in res) print(format("match number[%02d] %s\n", i, string.slice(val.begin, val.end)))
// expect: match number[00] 123 Test;
// expect: match number[01] 123
// expect: match number[02] Test
// expect: match number[03] ;
local r = regexp("[a-zA-Z]+").search("123 Test;")
print(r.begin + " " + r.end + "\n")  // expect: 4 8
print(regexp("a|b+c").match("bbbc") + " " + regexp("a|b+c").match("bbbcx") + "\n")  // expect: true false
print(regexp("^x*y$").match("xxxy") + " " + regexp("(ab){2,3}").match("ababab") + " " + regexp("(ab){2,3}").match("ab") + "\n")
// expect: true true false
print(regexp(@"\bcat\b").search("concat cat").begin + "\n")  // expect: 7
print((regexp("z").search("abc") == null) + " " + ex.subexpcount() + "\n")  // expect: true 4
print(regexp("(?:a)(b)").capture("ab").len() + " " + regexp("a.c").match("a\nc") + " " + regexp("[^0-9]+").match("abc") + "\n")
// expect: 2 true true
print(regexp("b").search("abcb", 2).begin + "\n")  // expect: 3
// exponential backtracking ends in an error, not in a hang
try { regexp("(a*)*b").match("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac") } catch (e) { print(e + "\n") }
// expect: regexp too complex for this input
local spaces = " "
while (spaces.len() < 10000) spaces += spaces
print(regexp(".*x").match(spaces + "x") + "\n")  // expect: true
// a search or match that takes a few steps per character does not fail on a long input
local text = "abcdefghij"
while (text.len() < 2000000) text += text
foreach (p in ["foo", "j(x|y)", "[0-9]+"]) print((regexp(p).search(text) == null) + " ")
print(regexp(".*j").match(text) + " " + regexp("[a-j]*").match(text) + "\n")  // expect: true true true true true
// backtracking that grows faster than the input still ends in the error
try { regexp("[a-z]+@").search(text.slice(0, 65536)) } catch (e) { print(e + "\n") }
// expect: regexp too complex for this input
text = null
regexp("(unclosed")  // expect runtime error: expected ')'
