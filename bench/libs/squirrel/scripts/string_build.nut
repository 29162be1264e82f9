local total = 0
for (local r = 0; r < 200; r++) {
  local parts = []
  for (local i = 0; i < 500; i++) parts.append(format("%d:%s", i, (i * 3).tostring()))
  local line = ""
  foreach (p in parts) line += p + ","
  foreach (f in split(line, ",:")) total += f.tointeger()
}
print(total + "\n")
