local function sum(count)
  local total = 0
  local i = 0
  while i < count do
    total = total + i
    i = i + 1
  end
  return total
end
local t0 = os.clock()
local r = sum(1600000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
