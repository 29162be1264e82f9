local a = {}
for i = 0, 99999 do a[#a + 1] = i end
local total = 0
for r = 1, 40 do
  for i = 1, #a do total = total + a[i] end
  for _, v in ipairs(a) do total = total - v end
  for i, v in ipairs(a) do a[i] = v + 1 end
end
print(total .. " " .. a[1])
