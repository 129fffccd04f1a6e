local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local Node = {}
Node.__index = Node
function Node:tick(bb) return "failure" end
local function class(base)
  local c = setmetatable({}, {__index = base})
  c.__index = c
  return c
end

local Sequence = class(Node)
function Sequence.new(name, kids) return setmetatable({name = name, runs = 0, kids = kids}, Sequence) end
function Sequence:tick(bb)
  self.runs = self.runs + 1
  for _, k in ipairs(self.kids) do
    local s = k:tick(bb)
    if s ~= "success" then return s end
  end
  return "success"
end

local Selector = class(Node)
function Selector.new(name, kids) return setmetatable({name = name, runs = 0, kids = kids}, Selector) end
function Selector:tick(bb)
  self.runs = self.runs + 1
  for _, k in ipairs(self.kids) do
    local s = k:tick(bb)
    if s ~= "failure" then return s end
  end
  return "failure"
end

local Check = class(Node)
function Check.new(key, op, value)
  return setmetatable({name = key .. op .. value, runs = 0, key = key, op = op, value = value}, Check)
end
function Check:tick(bb)
  self.runs = self.runs + 1
  local v = bb[self.key]
  local ok = false
  if self.op == "<" then ok = v < self.value elseif self.op == ">" then ok = v > self.value else ok = v == self.value end
  if ok then return "success" end
  return "failure"
end

local Invert = class(Node)
function Invert.new(kid) return setmetatable({name = "not " .. kid.name, runs = 0, kid = kid}, Invert) end
function Invert:tick(bb)
  self.runs = self.runs + 1
  local s = self.kid:tick(bb)
  if s == "success" then return "failure" end
  if s == "failure" then return "success" end
  return s
end

local Cooldown = class(Node)
function Cooldown.new(name, kid, wait) return setmetatable({name = name, runs = 0, kid = kid, wait = wait}, Cooldown) end
function Cooldown:tick(bb)
  self.runs = self.runs + 1
  local key = "cd:" .. self.name
  if bb[key] ~= nil and bb[key] > bb.frame then return "failure" end
  local s = self.kid:tick(bb)
  if s == "success" then bb[key] = bb.frame + self.wait end
  return s
end

local function step(d)
  if d > 0 then return 1 end
  if d < 0 then return -1 end
  return 0
end

local Act = class(Node)
function Act.new(kind) return setmetatable({name = kind, runs = 0, kind = kind}, Act) end
function Act:tick(bb)
  self.runs = self.runs + 1
  local kind = self.kind
  if kind == "goto" then
    local dx = bb.tx - bb.x
    local dy = bb.ty - bb.y
    if dx == 0 and dy == 0 then return "success" end
    if dx * step(dx) >= dy * step(dy) then bb.x = bb.x + step(dx) else bb.y = bb.y + step(dy) end
    return "running"
  end
  if kind == "gowork" then
    bb.tx = bb.workx
    bb.ty = bb.worky
    return "success"
  end
  if kind == "gohome" then
    bb.tx = bb.homex
    bb.ty = bb.homey
    return "success"
  end
  if kind == "gomarket" then
    bb.tx = 10
    bb.ty = 10
    return "success"
  end
  if kind == "eat" then
    if bb.food <= 0 then return "failure" end
    bb.food = bb.food - 1
    bb.hunger = math.max(0, bb.hunger - 35)
    return "success"
  end
  if kind == "buy" then
    bb.gold = bb.gold - 4
    bb.food = bb.food + 2
    return "success"
  end
  if kind == "work" then
    bb.stock = bb.stock + 1
    bb.energy = bb.energy - 2
    if bb.stock % 3 == 0 then return "success" end
    return "running"
  end
  if kind == "sell" then
    if bb.stock <= 0 then return "failure" end
    bb.gold = bb.gold + bb.stock * 2
    bb.stock = 0
    return "success"
  end
  if kind == "sleep" then
    bb.energy = bb.energy + 6
    if bb.energy >= 100 then return "success" end
    return "running"
  end
  if kind == "fight" then
    bb.threat = bb.threat - 1
    bb.hp = bb.hp - 3
    if bb.threat <= 0 then return "success" end
    return "running"
  end
  if kind == "flee" then
    bb.threat = math.max(0, bb.threat - 2)
    bb.x = bb.x + step(bb.homex - bb.x)
    bb.y = bb.y + step(bb.homey - bb.y)
    return "running"
  end
  if kind == "wander" then
    bb.x = bb.x + (bb.frame % 3) - 1
    return "success"
  end
  return "failure"
end

local nodes = {}
local function keep(n)
  nodes[#nodes + 1] = n
  return n
end

local function build()
  local danger = keep(Sequence.new("danger", {keep(Check.new("threat", ">", 0)), keep(Selector.new("respond", {keep(Sequence.new("brave", {keep(Check.new("hp", ">", 40)), keep(Act.new("fight"))})), keep(Act.new("flee"))}))}))
  local hungry = keep(Sequence.new("hungry", {keep(Check.new("hunger", ">", 60)), keep(Selector.new("food", {keep(Act.new("eat")), keep(Sequence.new("buy", {keep(Check.new("gold", ">", 4)), keep(Act.new("gomarket")), keep(Act.new("goto")), keep(Act.new("buy"))}))}))}))
  local tired = keep(Sequence.new("tired", {keep(Check.new("energy", "<", 20)), keep(Act.new("gohome")), keep(Act.new("goto")), keep(Act.new("sleep"))}))
  local job = keep(Sequence.new("job", {keep(Invert.new(keep(Check.new("stock", ">", 5)))), keep(Act.new("gowork")), keep(Act.new("goto")), keep(Act.new("work"))}))
  local trade = keep(Sequence.new("trade", {keep(Act.new("gomarket")), keep(Act.new("goto")), keep(Act.new("sell"))}))
  local idle = keep(Cooldown.new("idle", keep(Act.new("wander")), 5))
  return keep(Selector.new("root", {danger, hungry, tired, job, trade, idle}))
end

local function run(people, frames)
  local root = build()
  local folk = {}
  local seed = 2024
  for i = 0, people - 1 do
    seed = lcg(seed)
    local hx = (seed // 65536) % 20
    seed = lcg(seed)
    local wx = (seed // 65536) % 20
    folk[#folk + 1] = {x = hx, y = i % 20, homex = hx, homey = i % 20, workx = wx, worky = (i * 7) % 20, tx = 0, ty = 0,
                       hp = 100, hunger = i % 50, energy = 100 - i % 30, food = 1, gold = 10, stock = 0, threat = 0, frame = 0}
  end
  local counts = {success = 0, failure = 0, running = 0}
  for f = 0, frames - 1 do
    for _, bb in ipairs(folk) do
      bb.frame = f
      bb.hunger = bb.hunger + 1
      bb.energy = bb.energy - 1
      seed = lcg(seed)
      if (seed // 65536) % 150 == 0 then bb.threat = bb.threat + 3 end
      if bb.hp < 100 and f % 4 == 0 then bb.hp = bb.hp + 1 end
      local s = root:tick(bb)
      counts[s] = counts[s] + 1
    end
    if f % 100 == 99 then
      local gold = 0
      local hp = 0
      for _, bb in ipairs(folk) do
        gold = gold + bb.gold
        hp = hp + bb.hp
      end
      print("frame " .. (f + 1) .. ": success " .. counts.success .. " failure " .. counts.failure .. " running " .. counts.running .. " gold " .. gold .. " hp " .. hp)
    end
  end
  local line = ""
  local sum = 0
  for _, n in ipairs(nodes) do
    if n.runs > 20000 then line = line .. n.name .. "=" .. n.runs .. " " end
    sum = (sum * 31 + n.runs) % 1000000007
  end
  print(line)
  return sum
end

local t0 = os.clock()
local r = run(40, 600)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
