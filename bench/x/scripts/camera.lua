local Camera = {}
Camera.__index = Camera
function Camera.new(w, h)
  return setmetatable({x = 0.0, y = 0.0, shake = 0.0, time = 0.0, width = w, height = h}, Camera)
end
local function sign(v)
  if v > 0 then return 1.0 elseif v < 0 then return -1.0 end
  return 0.0
end
function Camera:follow(tx, ty, dt)
  local dx = tx - self.x
  local dy = ty - self.y
  local zone = 24.0
  if math.abs(dx) > zone then self.x = self.x + (dx - zone * sign(dx)) * math.min(1.0, 6.0 * dt) end
  if math.abs(dy) > zone then self.y = self.y + (dy - zone * sign(dy)) * math.min(1.0, 6.0 * dt) end
  self.x = math.max(self.width / 2.0, math.min(self.x, 4000.0 - self.width / 2.0))
  self.y = math.max(self.height / 2.0, math.min(self.y, 3000.0 - self.height / 2.0))
  self.time = self.time + dt
  self.shake = math.max(0.0, self.shake - dt * 2.0)
end
function Camera:viewx() return self.x + math.sin(self.time * 40.0) * self.shake * 8.0 end
function Camera:viewy() return self.y + math.cos(self.time * 31.0) * self.shake * 8.0 end

local function run(frames, sprites)
  local cam = Camera.new(640.0, 360.0)
  local layers = {0.25, 0.5, 1.0}
  local sx, sy, sr = {}, {}, {}
  local seed = 5
  for i = 0, sprites - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    sx[#sx + 1] = (seed % 4000) * 1.0
    seed = (seed * 1103515245 + 12345) % 2147483648
    sy[#sy + 1] = (seed % 3000) * 1.0
    sr[#sr + 1] = 4.0 + (seed // 7) % 28
  end
  local dt = 1.0 / 60.0
  local px, py = 200.0, 200.0
  local heading = 0.0
  local seen, hits = 0, 0
  for f = 0, frames - 1 do
    heading = heading + dt * 0.7
    local speed = 180.0 + 60.0 * math.sin(f * 0.05)
    px = px + math.cos(heading) * speed * dt
    py = py + math.sin(heading * 1.3) * speed * dt
    px = math.max(0.0, math.min(px, 4000.0))
    py = math.max(0.0, math.min(py, 3000.0))
    if f % 97 == 0 then
      cam.shake = 1.0
      hits = hits + 1
    end
    cam:follow(px + math.cos(heading) * 40.0, py + math.sin(heading * 1.3) * 40.0, dt)
    local vx = cam:viewx()
    local vy = cam:viewy()
    for _, l in ipairs(layers) do
      local left = vx * l - cam.width / 2.0
      local top = vy * l - cam.height / 2.0
      local i = 0
      while i < sprites do
        local r = sr[i + 1]
        local x = sx[i + 1] - left
        local y = sy[i + 1] - top
        if x + r >= 0.0 and x - r <= cam.width and y + r >= 0.0 and y - r <= cam.height then seen = seen + 1 end
        i = i + 3
      end
    end
  end
  return seen * 100 + hits + math.tointeger(math.floor(cam.x)) * 1000000 + math.tointeger(math.floor(cam.y)) * 10000000000
end
local t0 = os.clock()
local r = run(800, 900)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
