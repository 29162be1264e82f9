while (1) { for (;;) { local x = 1 +
// expect compile error: expression expected
