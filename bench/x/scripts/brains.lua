local function class(parent)
  local c = {}
  c.__index = c
  if parent then setmetatable(c, {__index = parent}) end
  return c
end

local Agent = class()
function Agent.new(i)
  return setmetatable({hunger = i % 10, food = 3, foe = i % 4, hp = 20 + i % 15, score = 0}, Agent)
end

local Node = class()
function Node:tick(a) return 0 end

local Sequence = class(Node)
function Sequence.new(kids) return setmetatable({kids = kids}, Sequence) end
function Sequence:tick(a)
  for _, k in ipairs(self.kids) do
    if k:tick(a) == 0 then return 0 end
  end
  return 1
end

local Selector = class(Node)
function Selector.new(kids) return setmetatable({kids = kids}, Selector) end
function Selector:tick(a)
  for _, k in ipairs(self.kids) do
    if k:tick(a) == 1 then return 1 end
  end
  return 0
end

local Hungry = class(Node)
function Hungry.new(limit) return setmetatable({limit = limit}, Hungry) end
function Hungry:tick(a)
  if a.hunger > self.limit then return 1 end
  return 0
end

local HasFood = class(Node)
function HasFood.new() return setmetatable({}, HasFood) end
function HasFood:tick(a)
  if a.food > 0 then return 1 end
  return 0
end

local SeesFoe = class(Node)
function SeesFoe.new() return setmetatable({}, SeesFoe) end
function SeesFoe:tick(a)
  if a.foe > 0 then return 1 end
  return 0
end

local Eat = class(Node)
function Eat.new() return setmetatable({}, Eat) end
function Eat:tick(a)
  a.food = a.food - 1
  a.hunger = 0
  return 1
end

local Forage = class(Node)
function Forage.new() return setmetatable({}, Forage) end
function Forage:tick(a)
  a.food = a.food + 1
  a.hunger = a.hunger + 1
  return 1
end

local Fight = class(Node)
function Fight.new(power) return setmetatable({power = power}, Fight) end
function Fight:tick(a)
  a.foe = a.foe - 1
  a.hp = a.hp - self.power
  a.score = a.score + 10
  if a.hp <= 0 then
    a.hp = 30
    return 0
  end
  return 1
end

local Wander = class(Node)
function Wander.new() return setmetatable({}, Wander) end
function Wander:tick(a)
  a.hunger = a.hunger + 2
  a.score = a.score + 1
  return 1
end

local function run(agents, frames)
  local root = Selector.new({Sequence.new({SeesFoe.new(), Fight.new(3)}), Sequence.new({Hungry.new(6), HasFood.new(), Eat.new()}), Sequence.new({Hungry.new(8), Forage.new()}), Wander.new()})
  local all = {}
  for i = 0, agents - 1 do all[#all + 1] = Agent.new(i) end
  local seed = 9
  for f = 1, frames do
    for _, a in ipairs(all) do
      seed = (seed * 1103515245 + 12345) % 2147483648
      if (seed // 512) % 8 == 0 then a.foe = a.foe + 1 end
      root:tick(a)
    end
  end
  local sum = 0
  for _, a in ipairs(all) do sum = sum + a.score + a.hp * 7 + a.food * 3 + a.hunger end
  return sum
end
local t0 = os.clock()
local r = run(100, 1000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
