// Failures a script can catch; none may end the program.
function fails(f) {
  try { f(); return "ok" } catch (e) { return e.slice(0, 28) }
}
echo(fails(function() { BitMap() }))
// expect: Exception in native function
echo(fails(function() { BitMap(null) }))
// expect: Exception in native function
echo(fails(function() { BitMap(1.5) }))
// expect: Exception in native function
echo(fails(function() { BitMap(function(x, z) { if (z == 3) throw "stop"; return true }) }))
// expect: Exception in native function
echo(fails(function() { IntMap(function(x, z) { return "text" }) }))
// expect: Exception in native function
echo(fails(function() { BitMap(1).get("a", 0) }))
// expect: Exception in native function
echo(fails(function() { BitMap(1).placePoints(2, "not a function") }))
// expect: Exception in native function
echo(fails(function() { BitMap(1).placeCircles([1, "two"], function(x, z) {}) }))
// expect: Exception in native function
echo(fails(function() { BitMap(1).placeCircles("radii", function(x, z) {}) }))
// expect: Exception in native function
echo(fails(function() { BitMap(1).placePoints(0x7fffffff, function(x, z) {}) }))
// expect: Exception in native function
echo(fails(function() { BitMap(1).erode("big") }))
// expect: Exception in native function
echo(fails(function() { BitMap(1).makeCopy.call(IntMap(0)) }).slice(0, 14))
// expect: invalid 'this'
echo(fails(function() { BitMap(1).randomFill(0, 0, 0x7fffffff).area() }))
// expect: ok
