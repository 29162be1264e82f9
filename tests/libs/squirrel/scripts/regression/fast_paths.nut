// The loops' quick paths give what the general ones give: foreach over tables
// and arrays changed while they run, the small methods called directly, numbers
// turned into text.
local t = { a = 1, b = 2, c = 3, d = 4 }
local seen = 0
foreach (k, v in t) { seen += v; if (k == "a" || k == "c") delete t[k] }
print(seen + " " + t.len() + "\n")  // expect: 10 2
local arr = [1, 2, 3]
local steps = 0
foreach (i, v in arr) { if (i == 0) arr.append(9); steps++ }
print(steps + " " + arr.len() + "\n")  // expect: 4 4
local shrink = [1, 2, 3, 4]
foreach (v in shrink) if (shrink.len() > 2) shrink.pop()
print(shrink.len() + "\n")  // expect: 2
class Box { v = 5 }
local held = Box()
local weak = [held.weakref()], wt = { w = held.weakref() }
foreach (v in weak) print(typeof v + " " + v.v + "\n")  // expect: instance 5
foreach (k, v in wt) print(typeof v + "\n")  // expect: instance
local pairs = 0
foreach (x in [1, 2]) foreach (y in [1, 2]) foreach (k, v in { p = 1, q = 2 }) pairs++
print(pairs + "\n")  // expect: 8
local sum = 0
foreach (k, v in {}) sum++
foreach (v in []) sum++
print(sum + "\n")  // expect: 0
print([1, 2].len() + " " + "abcd".len() + " " + { x = 1 }.len() + " " + [].append(1).append(2).len() + "\n")
// expect: 2 4 1 2
local grow = []
grow.push(3).push(4)
print(grow.top() + " " + (-7).tostring() + " " + 1.5.tostring() + " " + "s".tostring() + " " + true.tostring() + "\n")
// expect: 4 -7 1.5 s true
print("12".tointeger() + " " + 2.9.tointeger() + " " + (-3).tointeger() + " " + "1.5".tointeger() + "\n")
// expect: 12 2 -3 1
print((-2147483647 - 1) + "" + 0 + " " + 2147483647 + "\n")  // expect: -21474836480 2147483647
print(format("%d|%s|%5d|%-3s|%i", -42, "txt", 7, "a", 0) + "\n")  // expect: -42|txt|    7|a  |0
local lenOf = [].len
print(lenOf.call([1, 2, 3]) + " " + "xyz".len.call("ab") + "\n")  // expect: 3 2
local env = { a = 1, b = 2 }
local bound = {}.len.bindenv(env)
print(bound() + "\n")  // expect: 2
local cases = [@() [].len(1), @() "x".tointeger(), @() "abc".missing, @() [1].missing, @() (1).missing, @() [].append()]
foreach (c in cases) try { c(); print("no error\n") } catch (e) print(e + "\n")
// expect: wrong number of parameters
// expect: cannot convert the string
// expect: the index 'missing' does not exist
// expect: the index 'missing' does not exist
// expect: the index 'missing' does not exist
// expect: wrong number of parameters
// a loop condition decided by a script _cmp (a call in the middle of the jump)
class Num {
  v = 0
  constructor(x) { v = x }
  function _cmp(o) { local pad = array(200, 0); return v - o.v }
}
local lo = Num(0), hi = Num(3), turns = 0
while (lo < hi) { turns++; lo = Num(lo.v + 1) }
for (local k = Num(5); k > Num(1); k = Num(k.v - 2)) turns++
print(turns + "\n")  // expect: 5
// table slots read and written by string and other keys, own slots and the delegate's
local parent = { shared = 1 }
local own = { mine = 2, [3] = "three", [0.5] = "half" }.setdelegate(parent)
own.mine = own.mine + 10
own.shared = own.shared + 20
own[3] = own[3] + "!"
print(own.mine + " " + parent.shared + " " + own.rawin("shared") + " " + own[3] + " " + own[0.5] + "\n")
// expect: 12 21 false three! half
try { own.nothere = 1 } catch (e) print(e + "\n")  // expect: the index 'nothere' does not exist
// strings joined with numbers in place, and with values that need a conversion or a script
class Shown { function _tostring() { return "<shown>" } }
local joined = [1 + "a", "b" + -2, 2.5 + "c", "d" + 0.25, "e" + null, true + "f", "g" + Shown(), "h" + "", "" + 7]
print(joined.reduce(@(acc, s) acc + "|" + s) + "\n")  // expect: 1a|b-2|2.5c|d0.25|enull|truef|g<shown>|h|7
// each operand shape (registers or literals on either side) with integers and the rest
local one = 1, half = 0.5, word = "w", big = 2147483647
local sums = [one + 2, 2 + one, one + one, half + 1, 1 - half, half * 2, 3 * half, 5 - one, big + one, big * 2,
              one * 7, word + 1, 1 + word, one - half]
print(sums.reduce(@(a, b) a + " " + b) + "\n")  // expect: 3 3 2 1.5 0.5 1 1.5 4 -2147483648 -2 7 w1 1w 0.5
local steps = 0
for (local f = 0.0; f < 2; f += 0.5) steps++
for (local s = "a"; s < word; s = s == "a" ? "m" : "x") steps++
for (local k = 3; 0 < k; k--) steps++
if (half == 0.5 && one != 2 && word == "w") steps++
print(steps + "\n")  // expect: 10
local arr = [10, 20], t = { name = "n", [1] = "one" }
class Pt { x = 3 }
local p = Pt()
arr[one] = arr[0] + arr[one]
arr[0] = "s"
t[word] <- t.name + t[one]
t.name = 5
p.x = p.x + 1
print(arr[0] + arr[1] + " " + t.w + t.name + " " + p.x + " " + [7, 8][1] + " " + "abc"[one] + "\n")
// expect: s30 none5 4 8 98
foreach (bad in [@() arr[2], @() arr[-1], @() arr["x"], @() t.none, @() (arr[2] = 0), @() (t.none = 1), @() (p.y = 1)])
  try { bad(); print("no error\n") } catch (e) print(e + "\n")
// expect: the index '2' does not exist
// expect: the index '-1' does not exist
// expect: the index 'x' does not exist
// expect: the index 'none' does not exist
// expect: the index '2' does not exist
// expect: the index 'none' does not exist
// expect: the index 'y' does not exist
// joined strings are the interned ones: equal to and keys like strings made any other way
local long = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_=+.,"
local built = ""
foreach (c in long) built += c.tochar()
local keyed = { abc = 2 }
keyed[long] <- 1
print((built == long) + " " + keyed[built] + " " + keyed["ab" + "c"] + " " + (built.slice(0, 30) + built.slice(30) == long) + "\n")
// expect: true 1 2 true
