local function class(parent)
  local c = {}
  c.__index = c
  if parent then setmetatable(c, {__index = parent}) end
  return c
end

local Effect = class()
function Effect:tick(f) return "" end
function Effect:absorb(dmg) return dmg end
function Effect:stops() return false end

local Poison = class(Effect)
function Poison.new(power) return setmetatable({name = "poison", turns = 4, power = power}, Poison) end
function Poison:tick(f)
  f.hp = f.hp - self.power
  return f.name .. " suffers " .. self.power .. " from poison"
end

local Regen = class(Effect)
function Regen.new() return setmetatable({name = "regen", turns = 3}, Regen) end
function Regen:tick(f)
  local heal = math.min(5, f.maxhp - f.hp)
  f.hp = f.hp + heal
  return f.name .. " regenerates " .. heal
end

local Stun = class(Effect)
function Stun.new() return setmetatable({name = "stun", turns = 1}, Stun) end
function Stun:stops() return true end
function Stun:tick(f) return f.name .. " is stunned" end

local Shield = class(Effect)
function Shield.new(amount) return setmetatable({name = "shield", turns = 3, left = amount}, Shield) end
function Shield:absorb(dmg)
  local taken = math.min(self.left, dmg)
  self.left = self.left - taken
  return dmg - taken
end

local Fighter = class()
local function fighter(cls, name, hp, attack, armor)
  return setmetatable({name = name, hp = hp, maxhp = hp, attack = attack, armor = armor, effects = {}}, cls)
end
function Fighter:alive() return self.hp > 0 end
function Fighter:hurt(dmg)
  local left = math.max(1, dmg - self.armor)
  for _, e in ipairs(self.effects) do left = e:absorb(left) end
  self.hp = self.hp - left
  return self.name .. " takes " .. left
end
function Fighter:act(foe, roll) return foe:hurt(self.attack + roll % 4) end

local Knight = class(Fighter)
function Knight:act(foe, roll)
  if roll % 5 == 0 then
    self.effects[#self.effects + 1] = Shield.new(12)
    return self.name .. " raises a shield"
  end
  if roll % 7 == 0 then foe.effects[#foe.effects + 1] = Stun.new() end
  return foe:hurt(self.attack + roll % 6)
end

local Witch = class(Fighter)
function Witch:act(foe, roll)
  if roll % 3 == 0 then
    foe.effects[#foe.effects + 1] = Poison.new(2 + roll % 3)
    return self.name .. " poisons " .. foe.name
  end
  return foe:hurt(self.attack + roll % 3)
end

local Priest = class(Fighter)
function Priest:act(foe, roll)
  if roll % 4 == 0 then
    self.effects[#self.effects + 1] = Regen.new()
    return self.name .. " prays"
  end
  return foe:hurt(self.attack)
end

local function pick(party, roll)
  local n = #party
  for k = 0, n - 1 do
    local f = party[(roll + k) % n + 1]
    if f:alive() then return f end
  end
  return nil
end

local function make(i, side)
  local name = side .. i
  if i % 3 == 0 then return fighter(Knight, name, 60 + i, 7, 3) end
  if i % 3 == 1 then return fighter(Witch, name, 40 + i, 5, 1) end
  return fighter(Priest, name, 45 + i, 4, 2)
end

local function contains(list, v)
  for _, x in ipairs(list) do
    if x == v then return true end
  end
  return false
end

local function run(battles)
  local seed = 11
  local logged, won, turns = 0, 0, 0
  for b = 0, battles - 1 do
    local red, blue = {}, {}
    for i = 0, 3 do
      red[#red + 1] = make(i + b % 3, "red")
      blue[#blue + 1] = make(i + 1, "blue")
    end
    local order = {}
    for i = 1, 4 do
      order[#order + 1] = red[i]
      order[#order + 1] = blue[i]
    end
    local going = true
    while going do
      turns = turns + 1
      for _, f in ipairs(order) do
        if going and f:alive() then
          local stopped = false
          local kept = {}
          for _, e in ipairs(f.effects) do
            local line = e:tick(f)
            logged = logged + #line
            if e:stops() then stopped = true end
            e.turns = e.turns - 1
            if e.turns > 0 then kept[#kept + 1] = e end
          end
          f.effects = kept
          if f:alive() and not stopped then
            seed = (seed * 1103515245 + 12345) % 2147483648
            local foes = red
            if contains(red, f) then foes = blue end
            local target = pick(foes, seed // 1024)
            if target == nil then going = false else
              local line = f:act(target, (seed // 65536) % 1000)
              logged = logged + #line
            end
          end
        end
      end
      if pick(red, 0) == nil or pick(blue, 0) == nil then going = false end
    end
    if pick(red, 0) ~= nil then won = won + 1 end
  end
  return won * 100000000 + turns * 1000 + logged % 1000
end
local t0 = os.clock()
local r = run(400)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
