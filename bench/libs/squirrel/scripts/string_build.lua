local total = 0
for r = 0, 199 do
  local parts = {}
  for i = 0, 499 do parts[#parts + 1] = string.format("%d:%s", i, tostring(i * 3)) end
  local line = ""
  for _, p in ipairs(parts) do line = line .. p .. "," end
  for f in string.gmatch(line, "[^,:]+") do total = total + math.tointeger(tonumber(f)) end
end
print(total)
