// sort's compare function and the order of its calls (3.0.4's heap sort: which
// pair comes first, which value stands first), and the texts of the array
// methods' errors.
local a = [3, 1, 2, 5, 4]
a.sort(@(x, y) (y - x).tofloat())  // a float answer counts by its integer part
print(a.reduce(@(p, c) p + "," + c) + "\n")  // expect: 5,4,3,2,1
local cases = [
  @() [2, 1].sort(@(x, y) "x"),
  @() [2, 1].sort(function(x, y) { throw 5 }),
  @() [2, 1].sort(function(x, y) { throw "own text" }),
  @() [1, "a"].sort(),
  @() ["b", "a", 3].sort(@(x, y) y <=> x),
  @() [2, 1].sort(@(x, y) -1),
  @() 1 < "a",
  @() [] > {},
  @() [1].remove(1),
  @() [1].insert(2, 0),
  @() [].top(),
  @() [].pop(),
  @() [1][1],
  @() [1, 2].slice(1, 0),
  @() [].resize(-1),
]
foreach (c in cases) {
  try { c(); print("no error\n") } catch (e) print(e + "\n")
}
// expect: numeric value expected as return value of the compare function
// expect: compare func failed
// expect: own text
// expect: comparison between '1' and 'a'
// expect: comparison between '3' and 'a'
// expect: inconsistent compare function
// expect: comparison between '1' and 'a'
// expect: comparison between 'array' and 'table'
// expect: idx out of range
// expect: index out of range
// expect: top() on a empty array
// expect: empty array
// expect: the index '1' does not exist
// expect: wrong indexes
// expect: negative size
print((null < 1) + " " + (1 > null) + "\n")  // expect: true true
// the pairs compared, in order, and the result; with keys that compare equal
// the tie rule shows: of two equal children the second is taken
local orders = [
  [[3, 1, 2], @(x, y) x <=> y],
  [["a1", "a2", "b1", "b2"], @(x, y) x[0] <=> y[0]],
]
foreach (o in orders) {
  local calls = [], by = o[1]
  local sorted = o[0].sort(function(x, y) { calls.append(x + "" + y); return by(x, y) })
  print(calls.reduce(@(p, c) p + " " + c) + " -> " + sorted.reduce(@(p, c) p + "," + c) + "\n")
}
// expect: 12 32 33 12 12 11 -> 1,2,3
// expect: b1b2 a2b2 a1b2 a1b2 b1a2 a1b1 a2b1 a2b1 a2a1 a1a2 a1a2 a2a2 -> a2,a1,b1,b2
// a failed sort leaves the array as far as it got
local half = ["x", 1, 3, 2]
try { half.sort() } catch (e) print(e + ": " + half.reduce(@(p, c) p + "," + c) + "\n")
// expect: comparison between 'x' and '3': x,3,1,2
