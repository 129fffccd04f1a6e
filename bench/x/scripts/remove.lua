local function drain(count)
  local t = {}
  local keys = {}
  for k = 0, count - 1 do
    local key = "key" .. tostring(k)
    keys[#keys + 1] = key
    t[key] = k
  end
  local total = 0
  for _, key in ipairs(keys) do
    total = total + t[key]
    t[key] = nil
  end
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return total + n
end
local t0 = os.clock()
local r = drain(40000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
