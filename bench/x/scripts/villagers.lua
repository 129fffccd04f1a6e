local Villager = {}
Villager.__index = Villager

function Villager.new(hunger, energy, fear)
  return setmetatable({hunger = hunger, energy = energy, fear = fear, gold = 0, food = 3, done = 0}, Villager)
end

local function score(need, weight, bias, lo, hi)
  local s = need * weight + bias
  if s < lo then return lo end
  if s > hi then return hi end
  return s
end

local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end

local function pick(v, danger)
  local best = 0
  local top = score(v.hunger, 3, 0, 0, 500)
  if v.food == 0 then top = top // 2 end
  local s = score(100 - v.energy, 2, 5, 0, 500)
  if s > top then
    best = 1
    top = s
  end
  s = score(v.food * 10 + 20, 1, 40 - v.gold // 10, 0, 300)
  if s > top then
    best = 2
    top = s
  end
  s = score(v.fear + danger, 4, 0 - 60, 0, 600)
  if s > top then best = 3 end
  return best
end

local function run(count, ticks)
  local people = {}
  for i = 0, count - 1 do
    people[#people + 1] = Villager.new((i * 13) % 100, (i * 29) % 100, (i * 7) % 20)
  end
  local seed = 21
  local t = 0
  while t < ticks do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local danger = (seed // 1024) % 40
    for _, v in ipairs(people) do
      local act = pick(v, danger)
      if act == 0 then
        if v.food > 0 then
          v.food = v.food - 1
          v.hunger = clamp(v.hunger - 40, 0, 100)
        else
          v.gold = clamp(v.gold - 5, 0, 1000)
          v.food = v.food + 2
        end
      elseif act == 1 then
        v.energy = clamp(v.energy + 30, 0, 100)
      elseif act == 2 then
        v.gold = clamp(v.gold + 7, 0, 1000)
        v.energy = clamp(v.energy - 12, 0, 100)
      else
        v.fear = clamp(v.fear - 15, 0, 100)
      end
      v.hunger = clamp(v.hunger + 3, 0, 100)
      v.energy = clamp(v.energy - 2, 0, 100)
      v.fear = clamp(v.fear + danger // 10 - 1, 0, 100)
      v.done = v.done + act
    end
    t = t + 1
  end
  local sum = 0
  for _, v in ipairs(people) do
    sum = sum + v.gold * 3 + v.food * 5 + v.hunger + v.energy * 7 + v.fear * 11 + v.done
  end
  return sum
end
local t0 = os.clock()
local r = run(50, 2000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
