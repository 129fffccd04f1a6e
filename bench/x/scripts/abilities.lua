local Unit = {}
Unit.__index = Unit
function Unit.new(i)
  return setmetatable({hp = 100 + i % 20, mana = 50, shield = 0, dealt = 0, skills = {}}, Unit)
end
function Unit:take(dmg)
  local through = dmg - self.shield
  if through < 0 then through = 0 end
  self.shield = self.shield - (dmg - through)
  self.hp = self.hp - through
  if self.hp <= 0 then self.hp = 120 end
  return through
end
function Unit:act(t, now)
  for _, s in ipairs(self.skills) do
    if s:canUse(self, now) then
      self.mana = self.mana - s.cost
      local done = s:use(self, t, now)
      self.dealt = self.dealt + done
      return done
    end
  end
  self.mana = self.mana + 2
  return 0
end

local Ability = {}
Ability.__index = Ability
function Ability:canUse(u, now)
  return now >= self.ready and u.mana >= self.cost
end
function Ability:use(u, t, now) return 0 end

local function class(base)
  local c = setmetatable({}, {__index = base})
  c.__index = c
  return c
end

local Strike = class(Ability)
function Strike.new(power)
  return setmetatable({cost = 0, ready = 0, cooldown = 1, power = power}, Strike)
end
function Strike:use(u, t, now)
  self.ready = now + self.cooldown
  return t:take(self.power)
end

local Fireball = class(Ability)
function Fireball.new(power)
  return setmetatable({cost = 20, ready = 0, cooldown = 5, power = power}, Fireball)
end
function Fireball:use(u, t, now)
  self.ready = now + self.cooldown
  return t:take(self.power + now % 7)
end

local Ward = class(Ability)
function Ward.new()
  return setmetatable({cost = 10, ready = 0, cooldown = 8}, Ward)
end
function Ward:canUse(u, now)
  return now >= self.ready and u.mana >= self.cost and u.shield < 5
end
function Ward:use(u, t, now)
  self.ready = now + self.cooldown
  u.shield = u.shield + 15
  return 0
end

local Drain = class(Ability)
function Drain.new()
  return setmetatable({cost = 5, ready = 0, cooldown = 3}, Drain)
end
function Drain:use(u, t, now)
  self.ready = now + self.cooldown
  local got = t:take(6)
  u.hp = u.hp + got // 2
  return got
end

local function run(count, ticks)
  local heroes = {}
  local foes = {}
  for i = 0, count - 1 do
    local h = Unit.new(i)
    if i % 3 == 0 then h.skills[#h.skills + 1] = Ward.new() end
    h.skills[#h.skills + 1] = Fireball.new(18 + i % 5)
    if i % 2 == 1 then h.skills[#h.skills + 1] = Drain.new() end
    h.skills[#h.skills + 1] = Strike.new(4 + i % 3)
    heroes[#heroes + 1] = h
    local f = Unit.new(i + 7)
    f.skills[#f.skills + 1] = Strike.new(5)
    f.skills[#f.skills + 1] = Drain.new()
    foes[#foes + 1] = f
  end
  for now = 0, ticks - 1 do
    for i = 0, count - 1 do
      local h = heroes[i + 1]
      local f = foes[(i + now) % count + 1]
      h:act(f, now)
      f:act(h, now)
    end
  end
  local sum = 0
  for _, h in ipairs(heroes) do sum = sum + h.dealt * 3 + h.hp + h.mana + h.shield end
  for _, f in ipairs(foes) do sum = sum + f.dealt + f.hp end
  return sum
end
local t0 = os.clock()
local r = run(60, 1500)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
