local function build(count)
  local parts = {}
  local i = 0
  while i < count do
    parts[#parts + 1] = "item " .. tostring(i)
    i = i + 1
  end
  local all = table.concat(parts, ",")
  return #all
end
local t0 = os.clock()
local r = build(300000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
