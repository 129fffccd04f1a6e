local function count(w, passes)
  local g = {}
  for i = 0, w * w - 1 do g[#g + 1] = (i * 7 + i // w) % 3 % 2 end
  local hits = 0
  local p = 0
  while p < passes do
    local i = 0
    local last = w * w - w - 1
    while i < last do
      if g[i + 1] == 0 and g[i + 2] == 0 and g[i + w + 1] == 0 then hits = hits + 1 end
      i = i + 1
    end
    p = p + 1
  end
  return hits
end
local t0 = os.clock()
local r = count(100, 140)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
