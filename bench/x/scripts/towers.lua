local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local Enemy = {}
Enemy.__index = Enemy
function Enemy.new(kind, hp, speed, bounty, start)
  return setmetatable({kind = kind, x = start.x, y = start.y, hp = hp, speed = speed, slow = 1.0, burn = 0.0,
                       travelled = 0.0, leg = 0, bounty = bounty}, Enemy)
end
function Enemy:move(path, dt)
  local step = self.speed * self.slow * dt
  while step > 0.0 do
    if self.leg + 1 >= #path then return true end
    local to = path[self.leg + 2]
    local dx = to.x - self.x
    local dy = to.y - self.y
    local d = math.sqrt(dx * dx + dy * dy)
    if d <= step then
      self.x = to.x
      self.y = to.y
      step = step - d
      self.travelled = self.travelled + d
      self.leg = self.leg + 1
    else
      self.x = self.x + dx / d * step
      self.y = self.y + dy / d * step
      self.travelled = self.travelled + step
      step = 0.0
    end
  end
  self.slow = math.min(1.0, self.slow + 0.5 * dt)
  if self.burn > 0.0 then
    self.hp = self.hp - 6.0 * dt
    self.burn = self.burn - dt
  end
  return false
end

local Tower = {}
Tower.__index = Tower
function Tower:rank(e) return e.travelled end
function Tower:hit(e, enemies) e.hp = e.hp - self.damage end
function Tower:pick(enemies)
  local best = nil
  local top = -1000000.0
  for _, e in ipairs(enemies) do
    local dx = e.x - self.x
    local dy = e.y - self.y
    if e.hp > 0.0 and dx * dx + dy * dy <= self.range * self.range then
      local r = self:rank(e)
      if r > top then
        top = r
        best = e
      end
    end
  end
  return best
end
function Tower:update(enemies, dt)
  self.wait = self.wait - dt
  if self.wait > 0.0 then return false end
  local e = self:pick(enemies)
  if e == nil then return false end
  self.wait = self.rate
  self.shots = self.shots + 1
  self:hit(e, enemies)
  return true
end
function Tower:upgrade()
  self.level = self.level + 1
  self.damage = self.damage * 1.4
  self.range = self.range + 8.0
end

local function tower(class, kind, x, y, range, damage, rate)
  return setmetatable({kind = kind, x = x, y = y, range = range, damage = damage, rate = rate, wait = 0.0, level = 1, shots = 0}, class)
end

local Archer = setmetatable({}, {__index = Tower})
Archer.__index = Archer
function Archer.new(x, y) return tower(Archer, "archer", x, y, 70.0, 9.0, 0.5) end
function Archer:hit(e, enemies)
  e.hp = e.hp - self.damage
  if self.level >= 3 then e.burn = 2.0 end
end

local Cannon = setmetatable({}, {__index = Tower})
Cannon.__index = Cannon
function Cannon.new(x, y) return tower(Cannon, "cannon", x, y, 60.0, 14.0, 1.5) end
function Cannon:rank(e) return e.hp end
function Cannon:hit(e, enemies)
  for _, o in ipairs(enemies) do
    local dx = o.x - e.x
    local dy = o.y - e.y
    if dx * dx + dy * dy < 400.0 then o.hp = o.hp - self.damage end
  end
end

local Frost = setmetatable({}, {__index = Tower})
Frost.__index = Frost
function Frost.new(x, y) return tower(Frost, "frost", x, y, 50.0, 2.0, 0.8) end
function Frost:rank(e)
  local dx = e.x - self.x
  local dy = e.y - self.y
  return 0.0 - (dx * dx + dy * dy)
end
function Frost:hit(e, enemies)
  e.hp = e.hp - self.damage
  e.slow = 0.5 - 0.05 * self.level
end

local function run(waves)
  local path = {{x = 0.0, y = 50.0}, {x = 120.0, y = 50.0}, {x = 120.0, y = 150.0}, {x = 40.0, y = 150.0}, {x = 40.0, y = 250.0}, {x = 260.0, y = 250.0}, {x = 260.0, y = 80.0}, {x = 340.0, y = 80.0}}
  local spots = {{x = 80.0, y = 90.0}, {x = 160.0, y = 100.0}, {x = 80.0, y = 200.0}, {x = 150.0, y = 210.0}, {x = 220.0, y = 160.0}, {x = 300.0, y = 120.0}, {x = 200.0, y = 290.0}, {x = 300.0, y = 40.0}}
  local towers = {}
  local gold = 120
  local lives = 20
  local kills = 0
  local seed = 13
  local dt = 0.05
  for w = 0, waves - 1 do
    if gold >= 60 and #towers < #spots then
      local s = spots[#towers + 1]
      local k = #towers % 3
      if k == 0 then towers[#towers + 1] = Archer.new(s.x, s.y) elseif k == 1 then towers[#towers + 1] = Cannon.new(s.x, s.y) else towers[#towers + 1] = Frost.new(s.x, s.y) end
      gold = gold - 60
    end
    for _, t in ipairs(towers) do
      if gold >= 40 * t.level and t.level < 4 then
        gold = gold - 40 * t.level
        t:upgrade()
      end
    end
    local queue = {}
    for i = 0, 10 + w - 1 do
      seed = lcg(seed)
      local r = (seed // 65536) % 10
      if r < 5 then queue[#queue + 1] = Enemy.new("runner", 20.0 + w * 3.0, 60.0, 3, path[1])
      elseif r < 8 then queue[#queue + 1] = Enemy.new("grunt", 45.0 + w * 6.0, 35.0, 5, path[1])
      else queue[#queue + 1] = Enemy.new("brute", 120.0 + w * 12.0, 22.0, 12, path[1]) end
    end
    local enemies = {}
    local spawn = 0.0
    local nxt = 0
    local leaked = 0
    while nxt < #queue or #enemies > 0 do
      spawn = spawn - dt
      if spawn <= 0.0 and nxt < #queue then
        enemies[#enemies + 1] = queue[nxt + 1]
        nxt = nxt + 1
        spawn = 0.6
      end
      for _, t in ipairs(towers) do t:update(enemies, dt) end
      local alive = {}
      for _, e in ipairs(enemies) do
        if e.hp <= 0.0 then
          gold = gold + e.bounty
          kills = kills + 1
        elseif e:move(path, dt) then
          lives = lives - 1
          leaked = leaked + 1
        else alive[#alive + 1] = e end
      end
      enemies = alive
    end
    if w % 4 == 3 then print("wave " .. (w + 1) .. ": gold " .. gold .. " lives " .. lives .. " kills " .. kills .. " leaked " .. leaked .. " towers " .. #towers) end
  end
  local shots = ""
  for _, t in ipairs(towers) do shots = shots .. t.kind .. t.level .. ":" .. t.shots .. " " end
  print(shots)
  return gold * 1000 + kills * 10 + lives
end

local t0 = os.clock()
local r = run(16)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
