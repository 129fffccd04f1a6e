local function cond(key, op, limit)
  return {kind = "cond", kids = {}, key = key, op = op, limit = limit, name = ""}
end

local function act(name)
  return {kind = "act", kids = {}, key = "", op = "", limit = 0, name = name}
end

local function group(kind, kids)
  return {kind = kind, kids = kids, key = "", op = "", limit = 0, name = ""}
end

local function check(n, g)
  local v = g[n.key]
  if n.op == "lt" then return v < n.limit end
  if n.op == "gt" then return v > n.limit end
  return v == n.limit
end

local function perform(name, g)
  if name == "shoot" then
    g.ammo = g.ammo - 1
    g.hits = g.hits + 1
    return 1
  end
  if name == "reload" then
    g.ammo = g.ammo + 2
    if g.ammo < 6 then return 2 end
    return 1
  end
  if name == "approach" then
    g.dist = g.dist - 1
    return 1
  end
  if name == "flee" then
    g.dist = g.dist + 2
    g.fled = g.fled + 1
    return 1
  end
  if name == "heal" then
    g.hp = g.hp + 4
    g.meds = g.meds - 1
    return 1
  end
  g.steps = g.steps + 1
  return 1
end

local function tick(n, g)
  local kind = n.kind
  if kind == "act" then return perform(n.name, g) end
  if kind == "cond" then
    if check(n, g) then return 1 end
    return 0
  end
  if kind == "seq" then
    for _, k in ipairs(n.kids) do
      local s = tick(k, g)
      if s ~= 1 then return s end
    end
    return 1
  end
  for _, k in ipairs(n.kids) do
    local s = tick(k, g)
    if s ~= 0 then return s end
  end
  return 0
end

local function run(guards, frames)
  local fight = group("sel", {group("seq", {cond("ammo", "eq", 0), act("reload")}), group("seq", {cond("dist", "gt", 5), act("approach")}), act("shoot")})
  local tree = group("sel", {group("seq", {cond("hp", "lt", 30), cond("meds", "gt", 0), act("heal")}), group("seq", {cond("hp", "lt", 15), act("flee")}), group("seq", {cond("alert", "eq", 1), fight}), act("patrol")})
  local team = {}
  for i = 0, guards - 1 do
    team[#team + 1] = {hp = 40 + (i * 7) % 60, ammo = i % 4, meds = 2, dist = 3 + i % 9, alert = 0, hits = 0, fled = 0, steps = 0}
  end
  local seed = 5
  local running = 0
  local f = 0
  while f < frames do
    for _, g in ipairs(team) do
      seed = (seed * 1103515245 + 12345) % 2147483648
      if (seed // 64) % 4 == 0 then g.alert = 1 - g.alert end
      if g.alert == 1 and (seed // 8) % 3 == 0 then g.hp = g.hp - (seed // 256) % 9 end
      if g.hp <= 0 then
        g.hp = 60
        g.meds = 2
      end
      if g.dist > 12 then g.dist = 12 end
      if (seed // 2048) % 16 == 0 then g.meds = g.meds + 1 end
      if tick(tree, g) == 2 then running = running + 1 end
    end
    f = f + 1
  end
  local sum = 0
  for _, g in ipairs(team) do
    sum = sum + g.hp + g.ammo * 3 + g.hits * 5 + g.fled * 7 + g.steps + g.meds * 11 + g.dist * 13
  end
  return sum * 1000 + running
end
local t0 = os.clock()
local r = run(40, 1000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
