// IntMap through the binding, and the cell-index functions.
local m = IntMap(0)
m.set(-1, 0, 5)
echo(m.get(511, 0) + " " + m[511] + " " + m[262144 + 511])
// expect: 5 5 5
m.set(3, 3, 0xFFFFFFFF)
echo(m.get(3, 3))
// expect: -1
local b = m.bounds()
echo(b[0] + " " + b[1] + " " + b[2] + " " + b[3])
// expect: 511 0 5 4
m[5] = 1
b = m.bounds()
echo(b[0] + " " + b[2])
// expect: 511 7
echo(IntMap(0).bounds()[2] + " " + IntMap(3).bounds()[2])
// expect: 0 512
echo(make_map_index(-1, 513) + " " + map_index_x(1023) + " " + map_index_z(1023))
// expect: 1023 511 1
echo(m.testOverlap(m, 0, 0) + " " + m.testOverlap(m, 1, 0) + " " + m.testOverlap(null, 0, 0))
// expect: 3 0 0
echo(IntMap(2).testOverlap(IntMap(-4), 37, -900))
// expect: 262144
