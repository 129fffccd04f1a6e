local Enemy = {}
Enemy.__index = Enemy

function Enemy.new(hp, speed, bounty)
  return setmetatable({pos = 0, hp = hp, speed = speed, bounty = bounty}, Enemy)
end

local Tower = {}
Tower.__index = Tower

function Tower.new(at, range, power, rate)
  return setmetatable({at = at, range = range, power = power, rate = rate, wait = 0, shots = 0}, Tower)
end

function Tower:reaches(e)
  local d = e.pos - self.at
  if d < 0 then d = 0 - d end
  return d <= self.range
end

local function first(t, enemies)
  for _, e in ipairs(enemies) do
    if e.hp > 0 and t:reaches(e) then return e end
  end
  return nil
end

local function run(waves)
  local towers = {}
  for i = 0, 5 do towers[#towers + 1] = Tower.new(10 + i * 15, 4 + i % 3, 3 + i, 2 + i % 2) end
  local enemies = {}
  local gold = 0
  local leaked = 0
  local killed = 0
  local seed = 3
  local wave = 0
  while wave < waves do
    for i = 1, 8 + wave % 5 do
      seed = (seed * 1103515245 + 12345) % 2147483648
      enemies[#enemies + 1] = Enemy.new(20 + wave % 40 + (seed // 4096) % 30, 1 + (seed // 65536) % 3, 2 + wave % 4)
    end
    local tick = 0
    while #enemies > 0 and tick < 200 do
      for _, t in ipairs(towers) do
        if t.wait > 0 then t.wait = t.wait - 1 else
          local target = first(t, enemies)
          if target ~= nil then
            target.hp = target.hp - t.power
            t.wait = t.rate
            t.shots = t.shots + 1
          end
        end
      end
      local left = {}
      for _, e in ipairs(enemies) do
        if e.hp <= 0 then
          gold = gold + e.bounty
          killed = killed + 1
        else
          e.pos = e.pos + e.speed
          if e.pos > 100 then leaked = leaked + 1 else left[#left + 1] = e end
        end
      end
      enemies = left
      tick = tick + 1
    end
    if gold >= 20 then
      local low = towers[1]
      for _, t in ipairs(towers) do
        if t.shots < low.shots then low = t end
      end
      low.power = low.power + 1
      if low.range < 12 then low.range = low.range + 1 end
      gold = gold - 20
    end
    wave = wave + 1
  end
  local sum = 0
  for _, t in ipairs(towers) do sum = sum + t.shots * 3 + t.power * 101 + t.range * 7 end
  return sum + gold * 13 + leaked * 1000 + killed
end
local t0 = os.clock()
local r = run(160)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
