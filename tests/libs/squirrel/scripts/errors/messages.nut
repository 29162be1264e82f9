function check(f) { try { f() } catch (e) { print(e + "\n") } }
check(@() [1, 2][5])            // expect: the index '5' does not exist
check(@() "abc"[10])            // expect: the index '10' does not exist
check(@() 1 % 0)                // expect: modulo by zero
check(@() {} + 1)               // expect: arith op + on between 'table' and 'integer'
check(@() 1.5 | 1)              // expect: bitwise op between 'float' and 'integer'
check(@() -{})                  // expect: attempt to negate a table
check(@() null())               // expect: attempt to call 'null'
check(@() [].pop())             // expect: empty array
check(@() array(-1))            // expect: negative size
check(@() [1].insert(5, 0))     // expect: index out of range
check(@() "x".slice(2))         // expect: wrong indexes
check(@() resume 5)             // expect: trying to resume a 'integer',only genenerator can be resumed
check(@() (class {}) < 1)       // expect: comparison between 'class' and '1'
check(@() print(1, 2))          // expect: wrong number of parameters
check(@() [].sort(1))           // expect: parameter 1 has an invalid type 'integer' ; expected: 'function|function'
check(@() delete [1][0])        // expect: attempt to delete a slot from a array
check(@() array(100000000))     // expect: out of memory
