function coroutine_test(a, b) {
  ::print(a + " " + b + "\n")
  local ret = ::suspend("suspend 1")
  ::print("the coroutine says " + ret + "\n")
  ret = ::suspend("suspend 2")
  ::print("the coroutine says " + ret + "\n")
  return "I'm done"
}
local coro = ::newthread(coroutine_test)
print(coro.getstatus() + "\n")  // expect: idle
local susparam = coro.call("test", "coroutine")  // expect: test coroutine
local i = 1
do {
  ::print("suspend passed (" + susparam + ")\n")
  susparam = coro.wakeup("ciao " + i)
  ++i
} while (coro.getstatus() == "suspended")
::print("return passed (" + susparam + ")\n")
// expect: suspend passed (suspend 1)
// expect: the coroutine says ciao 1
// expect: suspend passed (suspend 2)
// expect: the coroutine says ciao 2
// expect: return passed (I'm done)
function state1() { ::suspend("state1"); return state2() }
function state2() { ::suspend("state2"); return state3() }
function state3() { ::suspend("state3"); return state1() }
local st = ::newthread(state1)
local seen = st.call()
for (local k = 0; k < 10000; k++) seen = st.wakeup()
print(seen + "\n")  // expect: state2
function sleeper(a) { local inside = a * 2; ::suspend(inside) }
local sl = newthread(sleeper)
sl.call(21)
local info = sl.getstackinfos(0)
print(info.func + " " + info.locals.inside + " " + info.line + "\n")  // expect: sleeper 42 31
