local Unit = {}
Unit.__index = Unit
function Unit.new(i)
  return setmetatable({alive = i % 4 ~= 0, hp = i % 9, team = i % 3, reach = (i % 13) * 1.5}, Unit)
end

local function count(n)
  local units = {}
  for i = 0, 63 do units[#units + 1] = Unit.new(i) end
  local hits = 0
  local i = 0
  while i < n do
    local u = units[i % 64 + 1]
    if u.alive and u.hp > 2 and u.team == 1 and u.reach < 12.0 then hits = hits + u.hp end
    i = i + 1
  end
  return hits
end
local t0 = os.clock()
local r = count(1000000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
