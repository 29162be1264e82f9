local t = {}
for i = 0, 4999 do t["key" .. i] = i end
local sum, n = 0, 0
for r = 0, 599 do
  for k, v in pairs(t) do sum = sum + v; n = n + 1 end
end
print(sum .. " " .. n)
