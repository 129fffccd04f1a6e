local function idle(c, frame)
  c.timer = c.timer - 1
  if c.hunger > 70 then return "forage" end
  if c.timer <= 0 then return "wander" end
  return "idle"
end

local function wander(c, frame)
  c.x = c.x + c.dir
  c.hunger = c.hunger + 1
  if c.x <= 0 or c.x >= 200 then c.dir = 0 - c.dir end
  if (c.x + frame) % 17 == 0 then return "hunt" end
  c.timer = c.timer - 1
  if c.timer <= 0 then return "idle" end
  return "wander"
end

local function hunt(c, frame)
  c.hunger = c.hunger + 2
  if c.x < c.prey then c.x = c.x + 2 else c.x = c.x - 2 end
  if c.x - c.prey < 3 and c.prey - c.x < 3 then return "eat" end
  if c.hunger > 120 then return "flee" end
  return "hunt"
end

local function eat(c, frame)
  c.hunger = c.hunger - 15
  if c.hunger <= 10 then return "sleep" end
  return "eat"
end

local function forage(c, frame)
  c.hunger = c.hunger - 2
  c.x = c.x + c.dir
  if c.x <= 0 or c.x >= 200 then c.dir = 0 - c.dir end
  if c.hunger < 30 then return "idle" end
  return "forage"
end

local function flee(c, frame)
  c.x = c.x - c.dir * 3
  if c.x < 0 then c.x = 0 end
  if c.x > 200 then c.x = 200 end
  c.timer = c.timer - 1
  if c.timer <= 0 then return "sleep" end
  return "flee"
end

local function sleep(c, frame)
  c.rest = c.rest + 1
  c.hunger = c.hunger + 1
  if c.rest >= 12 then return "idle" end
  return "sleep"
end

local function start_timer(c) c.timer = 5 + c.id % 9 end
local function pick_prey(c) c.prey = (c.x * 7 + c.id * 13) % 200 end
local function wake_up(c) c.rest = 0 end
local function count_meal(c) c.meals = c.meals + 1 end

local function run(count, frames)
  local act = {idle = idle, wander = wander, hunt = hunt, eat = eat, forage = forage, flee = flee, sleep = sleep}
  local enter = {wander = start_timer, idle = start_timer, flee = start_timer, hunt = pick_prey, eat = count_meal}
  local leave = {sleep = wake_up}
  local seen, order = {}, {}
  local all = {}
  for i = 0, count - 1 do
    all[#all + 1] = {id = i, state = "idle", x = (i * 37) % 200, dir = 1 - (i % 2) * 2, timer = i % 6,
                     hunger = (i * 11) % 60, prey = 0, rest = 0, meals = 0}
  end
  local changes = 0
  for f = 0, frames - 1 do
    for _, c in ipairs(all) do
      local nxt = act[c.state](c, f)
      if nxt ~= c.state then
        if leave[c.state] then leave[c.state](c) end
        if enter[nxt] then enter[nxt](c) end
        c.state = nxt
        changes = changes + 1
        if seen[nxt] then seen[nxt] = seen[nxt] + 1 else seen[nxt] = 1; order[#order + 1] = nxt end
      end
    end
  end
  local sum = 0
  for _, c in ipairs(all) do sum = sum + c.meals * 7 + c.x + c.hunger end
  for _, k in ipairs(order) do sum = sum + seen[k] * #k end
  return sum * 100000 + changes % 100000
end
local t0 = os.clock()
local r = run(150, 3000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
