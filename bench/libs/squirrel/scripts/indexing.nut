local a = []
for (local i = 0; i < 10000; i++) a.append(i)
for (local r = 0; r < 300; r++) {
  for (local i = 0; i < a.len(); i++) a[i] = a[i] + i * r
}
print(a[9999] + "\n")
