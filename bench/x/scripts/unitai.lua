local Unit = {}
Unit.__index = Unit

function Unit.new(x, y, team)
  return setmetatable({x = x, y = y, hp = 30, team = team, cooldown = 0, kills = 0}, Unit)
end
function Unit:alive() return self.hp > 0 end
function Unit:distance(o)
  local dx = self.x - o.x
  local dy = self.y - o.y
  if dx < 0 then dx = 0 - dx end
  if dy < 0 then dy = 0 - dy end
  return dx + dy
end
function Unit:step_toward(o)
  if self.x < o.x then self.x = self.x + 1 elseif self.x > o.x then self.x = self.x - 1 end
  if self.y < o.y then self.y = self.y + 1 elseif self.y > o.y then self.y = self.y - 1 end
end
function Unit:hit(amount)
  self.hp = self.hp - amount
  return self.hp <= 0
end
function Unit:revive(x, y)
  self.x = x
  self.y = y
  self.hp = 30
  self.cooldown = 0
end

local function run(count, frames)
  local units = {}
  for i = 0, count - 1 do units[#units + 1] = Unit.new((i * 37) % 100, (i * 61) % 100, i % 2) end
  local seed = 5
  local frame = 0
  while frame < frames do
    for _, u in ipairs(units) do
      if u:alive() then
        local best = nil
        local bestd = 1000000
        local k = 0
        while k < 6 do
          seed = (seed * 1103515245 + 12345) % 2147483648
          local o = units[(seed // 256) % count + 1]
          if o.team ~= u.team and o:alive() then
            local d = u:distance(o)
            if d < bestd then
              bestd = d
              best = o
            end
          end
          k = k + 1
        end
        if best ~= nil then
          if bestd > 2 then
            u:step_toward(best)
          elseif u.cooldown <= 0 then
            if best:hit(3 + (seed // 65536) % 5) then u.kills = u.kills + 1 end
            u.cooldown = 3
          end
        end
        u.cooldown = u.cooldown - 1
      else
        u.cooldown = u.cooldown + 1
        if u.cooldown > 5 then u:revive((seed // 1024) % 100, (seed // 4096) % 100) end
      end
    end
    frame = frame + 1
  end
  local sum = 0
  for _, u in ipairs(units) do sum = sum + u.kills * 1000 + u.x + u.y + u.hp end
  return sum
end
local t0 = os.clock()
local r = run(200, 280)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
