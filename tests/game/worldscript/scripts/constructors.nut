// The three forms of the mask constructors.
echo(BitMap(1).area())
// expect: 262144
echo(BitMap(0).area())
// expect: 0
echo(BitMap(-7).area())
// expect: 262144

local calls = 0
local diagonal = BitMap(function(x, z) { calls++; return x == z })
echo(calls)
// expect: 262144
echo(diagonal.area() + " " + diagonal.get(5, 5) + " " + diagonal.get(5, 6) + " " + diagonal.findPixel(true))
// expect: 512 32 0 0
echo(diagonal.bounds().len() + " " + diagonal.isContinuous())
// expect: 4 false

// Cells come z outer, x inner; `this` is the root table.
local order = []
::probe <- "root"
BitMap(function(x, z) { if (order.len() < 3) order.append(x + "," + z + "," + this.probe); return 0 })
echo(order[0] + " " + order[1] + " " + order[2])
// expect: 0,0,root 1,0,root 2,0,root

echo(IntMap(7).get(300, 400) + " " + IntMap(-1).get(0, 0))
// expect: 7 -1
local m = IntMap(function(x, z) { return x + z * 1000 })
echo(m.get(3, 2) + " " + m[make_map_index(3, 2)] + " " + m.get(-1, 0))
// expect: 2003 2003 511
echo(IntMap(function(x, z) { return 2.75 }).get(1, 1))
// expect: 2
