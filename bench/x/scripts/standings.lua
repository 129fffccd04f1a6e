local factions = {"guard", "thieves", "merchants", "mages", "orcs"}
local kinds = {"theft", "patrol", "trade", "study", "raid", "bribe"}

local function title(s)
  if s < -40 then return "hated" end
  if s < -10 then return "disliked" end
  if s < 10 then return "neutral" end
  if s < 40 then return "liked" end
  return "honoured"
end

local function deed(faction, gain, rival, loss)
  return {faction = faction, gain = gain, rival = rival, loss = loss}
end

local function count(t)
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return n
end

local function run(turns)
  local deeds = {}
  deeds["theft"] = deed("thieves", 3, "guard", 4)
  deeds["patrol"] = deed("guard", 2, "thieves", 2)
  deeds["trade"] = deed("merchants", 2, "thieves", 1)
  deeds["study"] = deed("mages", 3, "orcs", 1)
  deeds["raid"] = deed("orcs", 4, "merchants", 3)
  deeds["bribe"] = deed("guard", 1, "mages", 2)
  local heroes = {}
  for i = 0, 39 do heroes[#heroes + 1] = {name = "hero" .. i, deeds = 0, gold = 10 + i} end
  local standing = {}
  local titles = {}
  local news = {}
  for _, f in ipairs(factions) do news[f] = "" end
  local seed = 29
  local changes = 0
  local chars = 0
  local t = 0
  while t < turns do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local h = heroes[(seed // 256) % 40 + 1]
    local kind = kinds[(seed // 65536) % 6 + 1]
    local d = deeds[kind]
    h.deeds = h.deeds + 1
    local up = h.name .. "@" .. d.faction
    local down = h.name .. "@" .. d.rival
    if standing[up] ~= nil then standing[up] = standing[up] + d.gain else standing[up] = d.gain end
    if standing[down] ~= nil then standing[down] = standing[down] - d.loss else standing[down] = 0 - d.loss end
    local now = title(standing[up])
    if titles[up] == nil or titles[up] ~= now then
      titles[up] = now
      news[d.faction] = news[d.faction] .. h.name .. " is " .. now .. "; "
      changes = changes + 1
    end
    now = title(standing[down])
    if titles[down] == nil or titles[down] ~= now then
      titles[down] = now
      news[d.rival] = news[d.rival] .. h.name .. " is " .. now .. "; "
      changes = changes + 1
    end
    if kind == "trade" or kind == "raid" then h.gold = h.gold + d.gain end
    if t % 100 == 99 then
      for _, f in ipairs(factions) do
        chars = chars + #news[f]
        news[f] = ""
      end
    end
    t = t + 1
  end
  local sum = 0
  for _, h in ipairs(heroes) do
    for _, f in ipairs(factions) do
      local key = h.name .. "@" .. f
      if standing[key] ~= nil then sum = sum + standing[key] * 3 end
      if titles[key] ~= nil and titles[key] == "honoured" then sum = sum + 1000 end
    end
    sum = sum + h.deeds + h.gold
  end
  return sum * 10 + changes + chars + count(standing)
end
local t0 = os.clock()
local r = run(150000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
