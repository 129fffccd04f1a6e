local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local Walker = {}
Walker.__index = Walker
function Walker.new(name, x, y, speed, path)
  return setmetatable({name = name, x = x, y = y, vx = 0.0, vy = 0.0, speed = speed, path = path, at = 1,
                       dir = 1, wait = 0.0, travelled = 0.0, laps = 0}, Walker)
end

function Walker:next_point()
  local n = #self.path
  if self.at + self.dir > n or self.at + self.dir < 1 then
    self.dir = -self.dir
    self.laps = self.laps + 1
  end
  self.at = self.at + self.dir
end

function Walker:update(dt)
  if self.wait > 0.0 then
    self.wait = self.wait - dt
    self.vx = self.vx * 0.8
    self.vy = self.vy * 0.8
    return
  end
  local p = self.path[self.at]
  local dx = p.x - self.x
  local dy = p.y - self.y
  local dist = math.sqrt(dx * dx + dy * dy)
  if dist < 0.5 then
    self.wait = p.wait
    self:next_point()
    return
  end
  local want = self.speed
  if dist < 4.0 then want = self.speed * dist / 4.0 end
  local tx = dx / dist * want
  local ty = dy / dist * want
  local sx = tx - self.vx
  local sy = ty - self.vy
  local force = math.sqrt(sx * sx + sy * sy)
  local most = 12.0 * dt
  if force > most then
    sx = sx / force * most
    sy = sy / force * most
  end
  self.vx = self.vx + sx
  self.vy = self.vy + sy
  local sp = math.sqrt(self.vx * self.vx + self.vy * self.vy)
  if sp > self.speed then
    self.vx = self.vx / sp * self.speed
    self.vy = self.vy / sp * self.speed
  end
  self.x = self.x + self.vx * dt
  self.y = self.y + self.vy * dt
  self.travelled = self.travelled + sp * dt
end

local function run(count, frames)
  local seed = 3
  local paths = {}
  for k = 1, 4 do
    local path = {}
    for i = 1, 6 + k do
      seed = lcg(seed)
      local x = ((seed // 256) % 2000) / 10.0
      seed = lcg(seed)
      local y = ((seed // 256) % 2000) / 10.0
      local wait = 0.0
      if i % 3 == 0 then wait = 0.5 end
      path[#path + 1] = {x = x, y = y, wait = wait}
    end
    paths[#paths + 1] = path
  end
  local walkers = {}
  for i = 0, count - 1 do
    local path = paths[i % 4 + 1]
    walkers[#walkers + 1] = Walker.new("w" .. i, path[1].x + i % 7, path[1].y - i % 5, 6.0 + (i % 6) * 1.5, path)
  end
  local dt = 1.0 / 30.0
  for f = 1, frames do
    for _, w in ipairs(walkers) do w:update(dt) end
  end
  local far, best, laps = "", -1.0, 0
  local sum = 0.0
  for _, w in ipairs(walkers) do
    laps = laps + w.laps
    sum = sum + w.x + w.y
    if w.travelled > best then
      best = w.travelled
      far = w.name
    end
  end
  print(far .. " went " .. math.floor(best) .. ", laps " .. laps)
  return math.floor(sum * 100.0)
end

local t0 = os.clock()
local r = run(80, 2400)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
