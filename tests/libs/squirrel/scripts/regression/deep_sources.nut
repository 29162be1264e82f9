// Hostile sources end in compile errors, not in a blown C++ stack.
local src = "return 1"
for (local i = 0; i < 5000; i++) src += "+1"
try { compilestring(src) } catch (e) { print(e + "\n") }  // expect: expression too complex
local ok = "return 1"
for (local i = 0; i < 500; i++) ok += "+1"
print(compilestring(ok)() + "\n")  // expect: 501
local parens = ""
for (local i = 0; i < 3000; i++) parens += "("
try { compilestring("return " + parens) } catch (e) { print(e + "\n") }  // expect: script too deeply nested
local blocks = ""
for (local i = 0; i < 3000; i++) blocks += "{"
try { compilestring(blocks) } catch (e) { print(e + "\n") }  // expect: script too deeply nested
try { compilestring("local s = \"abc") } catch (e) { print(e + "\n") }  // expect: unfinished string
try { compilestring("/* never closed") } catch (e) { print(e + "\n") }  // expect: missing "*/" in comment
try { print(compilestring("return 0x")() + "\n") } catch (e) { print(e + "\n") }  // expect: 0
try { compilestring("local a = \"\\q\"") } catch (e) { print(e + "\n") }  // expect: unrecognised escaper char
