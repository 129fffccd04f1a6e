local Wide = {}
Wide.__index = Wide
function Wide.new()
  return setmetatable({
    F0 = 0.0,
    F1 = 0.0,
    F2 = 0.0,
    F3 = 0.0,
    F4 = 0.0,
    F5 = 0.0,
    F6 = 0.0,
    F7 = 0.0,
    F8 = 0.0,
    F9 = 0.0,
    F10 = 0.0,
    F11 = 0.0,
    F12 = 0.0,
    F13 = 0.0,
    F14 = 0.0,
    F15 = 0.0,
    F16 = 0.0,
    F17 = 0.0,
    F18 = 0.0,
    F19 = 0.0,
  }, Wide)
end

local function fill(o, count)
  local i = 0
  while i < count do
    o.F19 = o.F19 + 0.5
    o.F18 = i
    i = i + 1
  end
  return math.floor(o.F19 + o.F18)
end
local t0 = os.clock()
local r = fill(Wide.new(), 500000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
