local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({ n = 0, step = 1 }, Counter) end
function Counter:add(k) self.n = self.n + k * self.step; return self end
function Counter:get() return self.n end
local c = Counter.new()
for i = 0, 4999999 do c:add(i & 7) end
print(c:get())
