local function fill(count)
  local t = {}
  local keys = {}
  for k = 0, 499 do
    local key = "key" .. tostring(k)
    keys[#keys + 1] = key
    t[key] = 0
  end
  local i = 0
  while i < count do
    local key = keys[(i % 500) + 1]
    t[key] = t[key] + i
    i = i + 1
  end
  local total = 0
  local n = 0
  for _, k in ipairs(keys) do
    total = total + t[k]
    n = n + 1
  end
  local back = {}
  for piece in table.concat(keys, ","):gmatch("[^,]+") do back[#back + 1] = piece end
  return total + n + #back
end
local t0 = os.clock()
local r = fill(250000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
