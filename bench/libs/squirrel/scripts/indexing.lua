local a = {}
for i = 0, 9999 do a[#a + 1] = i end
for r = 0, 299 do
  for i = 1, #a do a[i] = a[i] + (i - 1) * r end
end
print(a[10000])
