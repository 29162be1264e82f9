// An IntMap where a BitMap is expected.
// expect log: expected BitMap* (tag
// expect log: instance UP:
// expect runtime error: Exception in native function
BitMap(1).testOverlap(IntMap(1), 0, 0)
