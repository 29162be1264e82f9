local total = 0
for (local r = 0; r < 3000; r++) {
  local s = ""
  for (local i = 0; i < 500; i++) s += "item" + i + ","
  total += s.len()
}
print(total + "\n")
