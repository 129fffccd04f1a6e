local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local Unit = {}
Unit.__index = Unit
function Unit.new(name, side, hp, atk, mag, def, speed)
  return setmetatable({name = name, side = side, hp = hp, max_hp = hp, mp = 30, atk = atk, mag = mag, def = def, speed = speed,
                       resist = {physical = 0, fire = 0, poison = 0}, status = {}, skills = {}}, Unit)
end
function Unit:alive() return self.hp > 0 end
function Unit:has(kind)
  for _, s in ipairs(self.status) do
    if s.kind == kind then return true end
  end
  return false
end
function Unit:take(amount, element)
  local dmg = amount * (100 - self.resist[element]) // 100
  if element == "physical" then dmg = dmg - self.def end
  if self:has("guard") then dmg = dmg // 2 end
  if dmg < 1 then dmg = 1 end
  self.hp = math.max(0, self.hp - dmg)
  return dmg
end
function Unit:afflict(kind, turns, power)
  for _, s in ipairs(self.status) do
    if s.kind == kind then
      s.turns = math.max(s.turns, turns)
      return
    end
  end
  self.status[#self.status + 1] = {kind = kind, turns = turns, power = power}
end

local Skill = {}
Skill.__index = Skill
function Skill:usable(user, turn) return user.mp >= self.cost and turn >= self.ready end
function Skill:friendly() return false end
function Skill:use(user, target, roll) return "" end
local function skill(class, name, cost, cooldown)
  return setmetatable({name = name, cost = cost, cooldown = cooldown, ready = 0}, class)
end
local function derive()
  local c = setmetatable({}, {__index = Skill})
  c.__index = c
  return c
end

local Strike = derive()
function Strike.new() return skill(Strike, "strike", 0, 0) end
function Strike:use(user, target, roll)
  local power = user.atk + roll % 6
  if roll % 10 == 0 then power = power * 2 end
  return user.name .. " strikes " .. target.name .. " for " .. target:take(power, "physical")
end
local Fireball = derive()
function Fireball.new() return skill(Fireball, "fireball", 8, 2) end
function Fireball:use(user, target, roll)
  local dmg = target:take(user.mag * 2 + roll % 5, "fire")
  if roll % 3 == 0 then target:afflict("burn", 2, 3) end
  return user.name .. " burns " .. target.name .. " for " .. dmg
end
local Heal = derive()
function Heal.new() return skill(Heal, "heal", 6, 1) end
function Heal:friendly() return true end
function Heal:use(user, target, roll)
  local amount = math.min(target.max_hp - target.hp, user.mag + 8)
  target.hp = target.hp + amount
  return user.name .. " heals " .. target.name .. " by " .. amount
end
local Venom = derive()
function Venom.new() return skill(Venom, "venom", 4, 3) end
function Venom:use(user, target, roll)
  local dmg = target:take(user.atk // 2, "physical")
  target:afflict("poison", 3, 2 + roll % 3)
  return user.name .. " poisons " .. target.name .. " for " .. dmg
end
local WarCry = derive()
function WarCry.new() return skill(WarCry, "war cry", 5, 4) end
function WarCry:friendly() return true end
function WarCry:use(user, target, roll)
  target:afflict("guard", 2, 0)
  return user.name .. " rallies " .. target.name
end

local function weakest(units, side, same)
  local best = nil
  for _, u in ipairs(units) do
    if u:alive() and (u.side == side) == same then
      if best == nil or u.hp * 100 // u.max_hp < best.hp * 100 // best.max_hp then best = u end
    end
  end
  return best
end

local function tick(u)
  local said = ""
  local kept = {}
  for _, s in ipairs(u.status) do
    if s.kind == "poison" then
      u.hp = math.max(0, u.hp - s.power)
      said = said .. " poison " .. s.power
    elseif s.kind == "burn" then
      said = said .. " burn " .. u:take(s.power * 2, "fire")
    end
    s.turns = s.turns - 1
    if s.turns > 0 then kept[#kept + 1] = s end
  end
  u.status = kept
  return said
end

local function run(fights)
  local seed = 3
  local wins = {hero = 0, foe = 0}
  local loglen = 0
  local turns = 0
  for f = 0, fights - 1 do
    local units = {}
    local knight = Unit.new("knight", "hero", 150, 14, 2, 5, 4)
    knight.skills = {Strike.new(), WarCry.new()}
    local mage = Unit.new("mage", "hero", 90, 4, 13, 1, 6)
    mage.skills = {Fireball.new(), Heal.new(), Strike.new()}
    mage.resist.fire = 50
    units[#units + 1] = knight
    units[#units + 1] = mage
    for i = 0, 2 do
      local m = Unit.new("goblin" .. i, "foe", 40 + (f + i) % 10, 8 + i, 3, 2, 3 + i * 2)
      m.skills = {Venom.new(), Strike.new()}
      m.resist.poison = 100
      units[#units + 1] = m
    end
    local troll = Unit.new("troll", "foe", 120, 14, 0, 3, 2)
    troll.skills = {Strike.new()}
    troll.resist.physical = 20
    units[#units + 1] = troll
    for i = 1, #units do
      local j = i
      while j > 1 and units[j - 1].speed < units[j].speed do
        units[j], units[j - 1] = units[j - 1], units[j]
        j = j - 1
      end
    end
    local winner = ""
    local turn = 0
    while winner == "" and turn < 60 do
      for _, u in ipairs(units) do
        if u:alive() and winner == "" then
          local line = u.name .. ":" .. tick(u)
          if u:alive() then
            seed = lcg(seed)
            local roll = seed // 65536
            u.mp = math.min(30, u.mp + 2)
            for _, s in ipairs(u.skills) do
              if s:usable(u, turn) then
                local target = weakest(units, u.side, s:friendly())
                if target ~= nil and (not s:friendly() or target.hp * 2 < target.max_hp or s.name == "war cry") then
                  u.mp = u.mp - s.cost
                  s.ready = turn + s.cooldown
                  line = line .. " " .. s:use(u, target, roll)
                  break
                end
              end
            end
          end
          loglen = loglen + #line
          if f % 50 == 0 and turn < 2 then print(line) end
          if weakest(units, "hero", true) == nil then winner = "foe" end
          if weakest(units, "foe", true) == nil then winner = "hero" end
        end
      end
      turn = turn + 1
    end
    if winner ~= "" then wins[winner] = wins[winner] + 1 end
    turns = turns + turn
  end
  print("heroes " .. wins.hero .. " foes " .. wins.foe .. " turns " .. turns .. " log " .. loglen)
  return loglen + turns
end

local t0 = os.clock()
local r = run(300)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
