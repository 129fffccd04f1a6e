local Quad = {}
Quad.__index = Quad

function Quad.new(x, y, half, depth)
  return setmetatable({X = x, Y = y, Half = half, Depth = depth, Items = {}, Kids = {}}, Quad)
end

function Quad:Child(x, y)
  local i = 0
  if x >= self.X then i = 1 end
  if y >= self.Y then i = i + 2 end
  return i
end

function Quad:Insert(u)
  if #self.Kids > 0 then return self.Kids[self:Child(u.x, u.y) + 1]:Insert(u) end
  self.Items[#self.Items + 1] = u
  if #self.Items > 6 and self.Depth < 6 then self:Split() end
  return 1
end

function Quad:Split()
  local h = self.Half / 2.0
  local kids = self.Kids
  kids[#kids + 1] = Quad.new(self.X - h, self.Y - h, h, self.Depth + 1)
  kids[#kids + 1] = Quad.new(self.X + h, self.Y - h, h, self.Depth + 1)
  kids[#kids + 1] = Quad.new(self.X - h, self.Y + h, h, self.Depth + 1)
  kids[#kids + 1] = Quad.new(self.X + h, self.Y + h, h, self.Depth + 1)
  for _, u in ipairs(self.Items) do kids[self:Child(u.x, u.y) + 1]:Insert(u) end
  self.Items = {}
  return 4
end

function Quad:Query(x0, y0, x1, y1)
  if x1 < self.X - self.Half or x0 > self.X + self.Half or y1 < self.Y - self.Half or y0 > self.Y + self.Half then
    return 0
  end
  local n = 0
  for _, u in ipairs(self.Items) do
    if u.x >= x0 and u.x <= x1 and u.y >= y0 and u.y <= y1 then n = n + 1 end
  end
  for _, k in ipairs(self.Kids) do n = n + k:Query(x0, y0, x1, y1) end
  return n
end

local function run(count, frames)
  local units = {}
  local seed = 13
  for i = 0, count - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local x = (seed // 65536) % 200 + 0.5
    seed = (seed * 1103515245 + 12345) % 2147483648
    local y = (seed // 65536) % 200 + 0.5
    units[#units + 1] = {x = x, y = y, vx = (i % 7) * 0.5 - 1.5, vy = (i % 5) * 0.5 - 1.0, near = 0}
  end
  local pairs = 0
  for f = 0, frames - 1 do
    local root = Quad.new(100.0, 100.0, 100.0, 0)
    for _, u in ipairs(units) do
      u.x = u.x + u.vx
      u.y = u.y + u.vy
      if u.x < 0.0 or u.x >= 200.0 then
        u.vx = 0.0 - u.vx
        u.x = u.x + u.vx
      end
      if u.y < 0.0 or u.y >= 200.0 then
        u.vy = 0.0 - u.vy
        u.y = u.y + u.vy
      end
      root:Insert(u)
    end
    for _, u in ipairs(units) do
      local n = root:Query(u.x - 8.0, u.y - 8.0, u.x + 8.0, u.y + 8.0) - 1
      u.near = u.near + n
      pairs = pairs + n
    end
  end
  local most = 0
  for _, u in ipairs(units) do
    if u.near > most then most = u.near end
  end
  return pairs * 1000 + most
end
local t0 = os.clock()
local r = run(150, 160)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
