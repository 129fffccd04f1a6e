local kinds = {"poison", "regen", "burn", "shield"}

local function effect(kind, turns, power)
  return {kind = kind, turns = turns, power = power}
end

local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end

local function tick(u, e, turn)
  if e.kind == "poison" then
    u.hp = u.hp - e.power
  elseif e.kind == "regen" then
    u.hp = clamp(u.hp + e.power, 0, u.maxhp)
  elseif e.kind == "burn" then
    if turn % 2 == 0 then u.hp = u.hp - e.power * 2 end
  else
    u.armour = u.armour + 1
  end
  e.turns = e.turns - 1
end

local function run(count, turns)
  local units = {}
  for i = 0, count - 1 do
    units[#units + 1] = {hp = 100, maxhp = 100 + (i % 7) * 10, armour = 0, effects = {}, deaths = 0}
  end
  local seed = 7
  local applied = 0
  local turn = 0
  while turn < turns do
    local n = 0
    while n < 4 do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local u = units[seed % count + 1]
      local fx = u.effects
      fx[#fx + 1] = effect(kinds[(seed // 64) % 4 + 1], 1 + (seed // 256) % 5, 1 + (seed // 4096) % 6)
      applied = applied + 1
      n = n + 1
    end
    for _, u in ipairs(units) do
      u.armour = 0
      local kept = {}
      for _, e in ipairs(u.effects) do
        tick(u, e, turn)
        if e.turns > 0 then kept[#kept + 1] = e end
      end
      u.effects = kept
      if u.hp <= 0 then
        u.deaths = u.deaths + 1
        u.hp = u.maxhp
        u.effects = {}
      end
    end
    turn = turn + 1
  end
  local sum = 0
  for _, u in ipairs(units) do sum = sum + u.hp + u.deaths * 1000 + u.armour * 7 + #u.effects end
  return sum * 100 + applied % 97
end
local t0 = os.clock()
local r = run(64, 6000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
