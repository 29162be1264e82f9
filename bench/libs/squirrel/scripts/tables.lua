local keys = {}
for i = 0, 999 do keys[#keys + 1] = "key" .. i end
local t = {}
for _, k in ipairs(keys) do t[k] = 0 end
local sum = 0
for r = 0, 4999 do
  for _, k in ipairs(keys) do
    t[k] = t[k] + 1
    sum = sum + t[k] - r
  end
  local p = { x = r, y = r + 1 }
  sum = sum + p.x + p.y
end
print(sum)
