local function class(parent)
  local c = {}
  c.__index = c
  if parent then setmetatable(c, parent) end
  return c
end

local Unit = class(nil)
function Unit.new(cls, side, hp)
  return setmetatable({hp = hp, next = 0, side = side, acted = 0, stun = 0, mana = 0}, cls)
end
function Unit:speed() return 10 end
function Unit:armor() return 0 end
function Unit:power() return 3 end
function Unit:maxhp() return 40 end
function Unit:alive() return self.hp > 0 end
function Unit:canact() return self:alive() and self.stun == 0 end
function Unit:hurt(n)
  local d = n - self:armor()
  if d < 1 then d = 1 end
  self.hp = self.hp - d
end
function Unit:heal(n)
  self.hp = self.hp + n
  if self.hp > self:maxhp() then self.hp = self:maxhp() end
end
function Unit:act(foe, friend) foe:hurt(self:power()) end

local Fighter = class(Unit)
function Fighter:armor() return 2 end
function Fighter:power() return 5 end

local Caster = class(Unit)
function Caster:speed() return 12 end
function Caster:maxhp() return 30 end
function Caster:canact() return self:alive() and self.stun == 0 and self.mana >= 0 end

local Knight = class(Fighter)
function Knight:armor() return 4 end
function Knight:speed() return 8 end
function Knight:maxhp() return 60 end

local Archer = class(Fighter)
function Archer:speed() return 11 end
function Archer:act(foe, friend)
  foe:hurt(self:power())
  if self.acted % 3 == 0 then foe:hurt(self:power() - 2) end
end

local Healer = class(Caster)
function Healer:power() return 2 end
function Healer:act(foe, friend)
  if friend.hp < friend:maxhp() and self.mana >= 2 then
    friend:heal(6)
    self.mana = self.mana - 2
  else
    foe:hurt(self:power())
    self.mana = self.mana + 1
  end
end

local Mage = class(Caster)
function Mage:power() return 7 end
function Mage:act(foe, friend)
  if self.mana >= 3 then
    foe:hurt(self:power() + 2)
    foe.stun = 2
    self.mana = self.mana - 3
  else
    foe:hurt(self:power() // 2)
    self.mana = self.mana + 2
  end
end

local function make(kind, side)
  if kind == 0 then return Unit.new(Knight, side, 60) end
  if kind == 1 then return Unit.new(Archer, side, 40) end
  if kind == 2 then return Unit.new(Healer, side, 30) end
  return Unit.new(Mage, side, 30)
end

local function pick(units, side, seed, weakest)
  local best = nil
  local n = #units
  for k = 0, n - 1 do
    local u = units[(seed + k) % n + 1]
    if u.side == side and u:alive() then
      if not weakest then return u end
      if best == nil or u.hp < best.hp then best = u end
    end
  end
  return best
end

local function battle(size, round)
  local units = {}
  for i = 0, size - 1 do
    units[#units + 1] = make((i + round) % 4, 0)
    units[#units + 1] = make((i * 3 + round // 2) % 4, 1)
  end
  for _, u in ipairs(units) do u.next = u:speed() end
  local turns = 0
  local seed = round * 7 + 1
  while turns < 400 do
    local due = nil
    for _, u in ipairs(units) do
      if u:alive() then
        if due == nil or u.next < due.next then due = u end
      end
    end
    seed = (seed * 1103515245 + 12345) % 2147483648
    local foe = pick(units, 1 - due.side, seed // 64, false)
    if foe == nil then break end
    if due:canact() then
      due:act(foe, pick(units, due.side, 0, true))
      due.acted = due.acted + 1
    elseif due.stun > 0 then
      due.stun = due.stun - 1
    end
    due.next = due.next + due:speed()
    turns = turns + 1
  end
  local score = turns
  for _, u in ipairs(units) do
    if u:alive() then score = score + u.hp * (u.side * 2 + 1) + u.acted end
  end
  return score
end

local function run(battles)
  local total = 0
  for b = 0, battles - 1 do total = total + battle(6, b) end
  return total
end
local t0 = os.clock()
local r = run(60)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
