local Vec2 = {}
Vec2.__index = Vec2
function Vec2.new(x, y) return setmetatable({x = x, y = y}, Vec2) end
function Vec2:add(o) return Vec2.new(self.x + o.x, self.y + o.y) end
function Vec2:len() return math.sqrt(self.x * self.x + self.y * self.y) end

local function walk(count)
  local v = Vec2.new(0.0, 0.0)
  local step = Vec2.new(0.5, 0.25)
  local total = 0.0
  local i = 0
  while i < count do
    v = v:add(step)
    total = total + v:len()
    i = i + 1
  end
  return math.floor(total)
end
local t0 = os.clock()
local r = walk(500000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
