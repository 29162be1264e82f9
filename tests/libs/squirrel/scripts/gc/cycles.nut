// Checks run in functions: their temporaries die with their frames.
function alive(w) { return w.ref() != null }
collectgarbage()
local a = {}, b = {}
a.b <- b
b.a <- a
local w = a.weakref()
a = null
b = null
print(alive(w) + "\n")  // expect: true
print((collectgarbage() >= 2) + "\n")  // expect: true
print(alive(w) + "\n")  // expect: false
class Node { next = null }
local n = Node()
n.next = n
local wn = n.weakref()
n = null
collectgarbage()
print(alive(wn) + "\n")  // expect: false
local arr = []
arr.append(arr)
local wa = arr.weakref()
arr = null
collectgarbage()
print(alive(wa) + "\n")  // expect: false
