break
// expect compile error: 'break' has to be in a loop block
