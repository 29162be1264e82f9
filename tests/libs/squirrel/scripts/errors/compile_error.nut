local a = (1 + 
// expect compile error: expression expected
