// Marks through the natives: masks pass as unsigned bits, a set mask of -1
// reaches every bit.
mark_rect(10, 10, 12, 12, MARK_OBJ, 0)
echo(test_rect_mark(10, 10, 12, 12, MARK_PLACEMENT, MARK_OBJ))
// expect: true
echo(test_rect_mark(10, 10, 13, 12, MARK_OBJ, MARK_OBJ))
// expect: false
mark_circle(100.0, 100.0, 3.0, -1, 0)
echo(test_circle_mark(100.0, 100.0, 2.0, 0xff, 0xff))
// expect: true
mark_circle(100.0, 100.0, 3.0, 0, MARK_HOUSE)
echo(test_circle_mark(100.0, 100.0, 2.0, 0xff, 0xff & ~MARK_HOUSE))
// expect: true
