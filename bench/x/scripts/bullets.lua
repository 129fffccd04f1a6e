local Bullet = {}
Bullet.__index = Bullet

function Bullet.new(x, y, angle, speed, life, damage)
  return setmetatable({x = x, y = y, vx = math.cos(angle) * speed, vy = math.sin(angle) * speed,
                       life = life, damage = damage}, Bullet)
end

function Bullet:step(dt)
  self.x = self.x + self.vx * dt
  self.y = self.y + self.vy * dt
  self.life = self.life - 1
  return self.life > 0 and self.x > -10.0 and self.x < 330.0 and self.y > -10.0 and self.y < 250.0
end

local function drone(i)
  return {x = 20.0 + i * 37.0, y = 30.0 + (i % 4) * 45.0, vx = 0.6 + (i % 3) * 0.3, r = 6.0 + i % 3, hp = 30, hits = 0, downs = 0}
end

local function run(frames)
  local drones = {}
  for i = 0, 7 do drones[#drones + 1] = drone(i) end
  local turrets = {{x = 40.0, y = 220.0, every = 6, spread = 5}, {x = 160.0, y = 230.0, every = 4, spread = 3},
                   {x = 280.0, y = 220.0, every = 9, spread = 7}}
  local bullets = {}
  local dt = 1.0 / 30.0
  local fired, spent, most = 0, 0, 0
  for f = 0, frames - 1 do
    for _, t in ipairs(turrets) do
      if f % t.every == 0 then
        local aim = -1.5707963 + math.sin(f * 0.05) * 0.8
        for k = 0, t.spread - 1 do
          local a = aim + (k - t.spread // 2) * 0.12
          bullets[#bullets + 1] = Bullet.new(t.x, t.y, a, 180.0 + k * 10.0, 90, 1 + k % 3)
          fired = fired + 1
        end
      end
    end
    for _, d in ipairs(drones) do
      d.x = d.x + d.vx
      if d.x < 10.0 or d.x > 310.0 then d.vx = -d.vx end
    end
    for i = #bullets, 1, -1 do
      local b = bullets[i]
      local alive = b:step(dt)
      if alive then
        for _, d in ipairs(drones) do
          if alive then
            local dx = b.x - d.x
            local dy = b.y - d.y
            if dx * dx + dy * dy < d.r * d.r then
              d.hp = d.hp - b.damage
              d.hits = d.hits + 1
              if d.hp <= 0 then
                d.hp = 30
                d.downs = d.downs + 1
              end
              alive = false
            end
          end
        end
      end
      if not alive then
        table.remove(bullets, i)
        spent = spent + 1
      end
    end
    if #bullets > most then most = #bullets end
  end
  local sum = fired * 7 + spent * 3 + most
  for _, d in ipairs(drones) do sum = sum + d.hits * 11 + d.downs * 101 + d.hp + math.tointeger(d.x * 10.0 // 1) end
  return sum
end
local t0 = os.clock()
local r = run(1000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
