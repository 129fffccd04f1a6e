local function quest(giver, reward)
  return {giver = giver, stage = 0, reward = reward, done = false, goals = {}}
end

local function run(quests, events)
  local targets = {"wolf", "bandit", "herb", "ore", "letter", "relic"}
  local log = {}
  local names = {}
  for q = 0, quests - 1 do
    local name = "quest" .. q
    local qu = quest("npc" .. q % 7, 10 + q % 13)
    for k = 0, 2 do
      local t = targets[(q + k * 2) % 6 + 1]
      qu.goals[t] = {have = 0, need = 2 + (q + k) % 5}
    end
    log[name] = qu
    names[#names + 1] = name
  end
  local seed = 5
  local gold = 0
  local finished = 0
  local progress = 0
  for e = 0, events - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local what = targets[(seed // 1024) % 6 + 1]
    local name = names[(seed // 65536) % quests + 1]
    local qu = log[name]
    if not qu.done and qu.goals[what] ~= nil then
      local goal = qu.goals[what]
      if goal.have < goal.need then
        goal.have = goal.have + 1
        progress = progress + 1
        local all = true
        for key, _ in pairs(qu.goals) do
          if qu.goals[key].have < qu.goals[key].need then all = false end
        end
        if all then
          qu.stage = qu.stage + 1
          gold = gold + qu.reward * qu.stage
          if qu.stage >= 12 then
            qu.done = true
            finished = finished + 1
          else
            for key, _ in pairs(qu.goals) do qu.goals[key].have = 0 end
          end
        end
      end
    end
  end
  return finished * 100000000 + gold * 1000 + progress % 1000
end
local t0 = os.clock()
local r = run(300, 150000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
