// Every BitMap method through the binding.
local m = BitMap(0)
m.set(10, 20, true)
m.set(-1, 20, 1)
echo(m.get(10, 20) + " " + m.get(511, 20) + " " + m.get(11, 20))
// expect: 1024 -2147483648 0
local b = m.bounds()
echo(b[0] + " " + b[1] + " " + b[2] + " " + b[3] + " " + m.area())
// expect: 511 20 12 1 2
local c = m.boundingCircle()
echo(c[0] + " " + c[1] + " " + typeof c[2])
// expect: 517 20.5 float
echo(m.makeCopy().area() + " " + m.shiftedCopy(1, 1).get(11, 21) + " " + m.inverse().area())
// expect: 2 2048 262142
echo(m.findPixel(true) + " " + m.findPixel(false))
// expect: 10250 0
echo(m.floodFillMask(10, 20).area() + " " + m.floodFillMask(0, 0).area() + " " + m.isContinuous())
// expect: 1 262142 false

local disc = BitMap.makeCircle(100, 100, 10.5)
echo(disc.area() + " " + disc.erode().area() + " " + disc.erode(2).area() + " " + disc.expand(1.9).area())
// expect: 349 293 241 409
echo(disc.expand(0).area() + " " + disc.expand(-3).area() + " " + disc.erode(0).area())
// expect: 349 349 349
local other = BitMap.makeCircle(110, 100, 10.5)
echo(disc.testOverlap(other, 0, 0) + " " + disc.testMask(other, 8, 0, 0) + " " + disc.testOverlap(other, -10, 0))
// expect: 145 145 349
echo(disc.bitwise(other, 14, 0, 0).area() + " " + disc.bitwise(other, 6, 0, 0).area())
// expect: 553 408
local inPlace = disc.makeCopy()
inPlace.bitwiseInplace(other, 2, 0, 0)
echo(inPlace.area())
// expect: 204

// Null where a mask is accepted.
echo(disc.testOverlap(null, 0, 0) + " " + disc.testMask(null, 15, 0, 0) + " " + disc.bitwise(null, 15, 0, 0))
// expect: 0 0 null
disc.bitwiseInplace(null, 0, 0, 0)
echo(disc.area())
// expect: 349

local p = disc.randomPixel()
echo(disc.get(p & 511, p >> 9) != 0)
// expect: true
echo(disc.randomFill(100, 100, 40).area() + " " + disc.randomFill(0, 0, 40).area())
// expect: 40 0
echo(disc.makeCopy().randomExpand(20, 3, 2.0) + " " + BitMap(0).randomExpand(20, 3, 2.0))
// expect: true false

local points = []
disc.placePoints(3, function(x, z) { points.append([x, z]) })
echo(points.len() + " " + (disc.get(points[0][0], points[0][1]) != 0))
// expect: 3 true
local circles = []
BitMap.makeCircle(200, 200, 60).placeCircles([10, 20.5], function(x, z) { circles.append(x) })
echo(circles.len())
// expect: 2
BitMap(0).placePoints(3, "not called")
BitMap(0).placeCircles([1], "not called")
disc.placePoints(0, "not called")
disc.placeCircles([], "not called")
disc.dumpTga("disc.tga")
echo("done")
// expect: done
