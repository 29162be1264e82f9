local total = 0
for r = 0, 2999 do
  local s = ""
  for i = 0, 499 do s = s .. "item" .. i .. "," end
  total = total + #s
end
print(total)
