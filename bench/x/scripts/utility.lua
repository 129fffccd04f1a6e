local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end

local function curve(kind, x, k)
  if kind == "linear" then return x end
  if kind == "quad" then return x ^ k end
  if kind == "logistic" then return 1.0 / (1.0 + math.exp(1) ^ (0.0 - k * (x - 0.5))) end
  if kind == "inverse" then return 1.0 - x end
  if kind == "sqrt" then return math.sqrt(x) end
  return 0.0
end

local function need(input, curve, k, weight)
  return {input = input, curve = curve, k = k, weight = weight}
end

local Agent = {}
Agent.__index = Agent
function Agent.new(name, hunger, tired, danger)
  return setmetatable({name = name, needs = {hunger = hunger, tired = tired, danger = danger, ammo = 0.5, health = 1.0, boredom = 0.2},
                       done = {}, last = "", switches = 0}, Agent)
end
function Agent:score(action)
  local cons = action.needs
  local score = action.base
  for _, c in ipairs(cons) do
    local v = clamp(self.needs[c.input], 0.0, 1.0)
    local u = curve(c.curve, v, c.k)
    score = score * (1.0 - c.weight + c.weight * u)
    if score < 0.001 then return 0.0 end
  end
  local mod = 1.0 - 1.0 / #cons
  local make = (1.0 - score) * mod
  return score + make * score
end
function Agent:drift(dt, threat)
  local n = self.needs
  n.hunger = math.min(1.0, n.hunger + 0.03 * dt)
  n.tired = math.min(1.0, n.tired + 0.02 * dt)
  n.boredom = math.min(1.0, n.boredom + 0.04 * dt)
  n.danger = n.danger + (threat - n.danger) * 0.3
end
function Agent:apply(act)
  local n = self.needs
  if act == "eat" then n.hunger = math.max(0.0, n.hunger - 0.5)
  elseif act == "sleep" then n.tired = math.max(0.0, n.tired - 0.4)
  elseif act == "flee" then n.danger = n.danger * 0.5
  elseif act == "reload" then n.ammo = 1.0
  elseif act == "fight" then
    n.ammo = math.max(0.0, n.ammo - 0.2)
    n.health = math.max(0.1, n.health - 0.05)
  elseif act == "heal" then n.health = math.min(1.0, n.health + 0.3)
  else n.boredom = 0.0 end
  if self.done[act] then self.done[act] = self.done[act] + 1 else self.done[act] = 1 end
  if act ~= self.last then self.switches = self.switches + 1 end
  self.last = act
end

local function run(ticks)
  local actions = {}
  actions[#actions + 1] = {name = "eat", base = 1.0, needs = {need("hunger", "quad", 2.0, 0.9), need("danger", "inverse", 1.0, 0.6)}}
  actions[#actions + 1] = {name = "sleep", base = 0.9, needs = {need("tired", "logistic", 10.0, 1.0), need("danger", "inverse", 1.0, 0.9), need("hunger", "inverse", 1.0, 0.3)}}
  actions[#actions + 1] = {name = "flee", base = 1.0, needs = {need("danger", "logistic", 12.0, 1.0), need("health", "inverse", 1.0, 0.7)}}
  actions[#actions + 1] = {name = "fight", base = 0.95, needs = {need("danger", "sqrt", 1.0, 0.8), need("ammo", "linear", 1.0, 0.9), need("health", "quad", 0.5, 0.6)}}
  actions[#actions + 1] = {name = "reload", base = 0.8, needs = {need("ammo", "inverse", 1.0, 1.0), need("danger", "inverse", 1.0, 0.4)}}
  actions[#actions + 1] = {name = "heal", base = 0.85, needs = {need("health", "inverse", 1.0, 1.0)}}
  actions[#actions + 1] = {name = "wander", base = 0.5, needs = {need("boredom", "linear", 1.0, 0.8), need("tired", "inverse", 1.0, 0.5)}}
  local agents = {}
  for i = 0, 11 do agents[#agents + 1] = Agent.new("a" .. i, 0.1 * (i % 5), 0.07 * (i % 7), 0.0) end
  local seed = 31
  local threat = 0.0
  local check = 0
  for t = 0, ticks - 1 do
    seed = lcg(seed)
    if (seed // 65536) % 40 == 0 then threat = 0.9 else threat = threat * 0.9 end
    for _, a in ipairs(agents) do
      a:drift(0.5, threat)
      local best = "wander"
      local top = -1.0
      for _, act in ipairs(actions) do
        local s = a:score(act)
        if s > top then
          top = s
          best = act.name
        end
      end
      a:apply(best)
      check = (check + math.floor(top * 1000.0)) % 1000000007
    end
    if t % 250 == 0 then
      local a = agents[t % 12 + 1]
      print("tick " .. t .. " " .. a.name .. " does " .. a.last .. " hunger " .. math.floor(a.needs.hunger * 100.0 + 0.5) .. " danger " .. math.floor(a.needs.danger * 100.0 + 0.5))
    end
  end
  for _, a in ipairs(agents) do
    local line = a.name .. ":"
    for _, act in ipairs(actions) do
      if a.done[act.name] then line = line .. " " .. act.name .. "=" .. a.done[act.name] end
    end
    if a.name == "a0" or a.name == "a7" then print(line .. " switches " .. a.switches) end
  end
  return check
end

local t0 = os.clock()
local r = run(1500)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
