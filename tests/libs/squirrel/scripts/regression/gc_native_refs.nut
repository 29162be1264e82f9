// Values only native code holds (a sort's working copy) survive a collection.
class Item { x = 0; constructor(v) { x = v } }
local arr = [Item(2), Item(1), Item(3)]
arr.sort(function(a, b) {
  arr.clear()
  collectgarbage()
  return a.x <=> b.x
})
print(arr.len() + "\n")  // expect: 3
print(arr[0].x + " " + arr[2].x + "\n")  // expect: 1 3
