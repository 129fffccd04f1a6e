local stats = {}
local unlocked = {}

local function bump(stat, by)
  if stats[stat] then stats[stat] = stats[stat] + by else stats[stat] = by end
end

local function on_kill(e)
  bump("kills", 1)
  bump("kills_" .. e.what, 1)
  if e.amount > 50 then bump("big_hits", 1) end
end
local function on_loot(e)
  bump("gold", e.amount)
  bump("items_" .. e.what, 1)
end
local function on_travel(e) bump("steps", e.amount) end
local function on_craft(e)
  bump("crafted", 1)
  if e.what == "potion" then bump("potions", 1) end
end
local function on_death(e)
  bump("deaths", 1)
  stats["streak"] = 0
end
local function on_win(e)
  bump("wins", 1)
  bump("streak", 1)
  if stats["streak"] > stats["best_streak"] then stats["best_streak"] = stats["streak"] end
end

local function run(events)
  local handlers = {kill = on_kill, loot = on_loot, travel = on_travel, craft = on_craft, death = on_death, win = on_win}
  local types = {"kill", "kill", "kill", "loot", "loot", "travel", "travel", "craft", "death", "win"}
  local foes = {"rat", "wolf", "orc", "troll", "dragon"}
  local goods = {"potion", "sword", "arrow"}
  local ranks = {"I", "II", "III", "IV"}
  stats["best_streak"] = 0
  local watch = {}
  local watched = {"kills", "kills_rat", "kills_wolf", "kills_orc", "kills_troll", "kills_dragon", "gold", "steps", "crafted", "potions", "big_hits", "deaths", "wins", "best_streak"}
  local bases = {50, 20, 15, 10, 5, 1, 500, 2000, 10, 5, 10, 5, 10, 3}
  for i = 1, #watched do
    local stat = watched[i]
    local list = {}
    local need = bases[i]
    for rank = 1, #ranks do
      list[#list + 1] = {name = stat .. " " .. ranks[rank], stat = stat, need = need, done = false}
      need = need * 4
    end
    watch[stat] = list
  end
  local seed = 1234
  local checks = 0
  for n = 0, events - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local type = types[(seed // 65536) % 10 + 1]
    seed = (seed * 1103515245 + 12345) % 2147483648
    local what = foes[(seed // 4096) % 5 + 1]
    if type == "loot" or type == "craft" then what = goods[(seed // 4096) % 3 + 1] end
    local e = {type = type, what = what, amount = (seed // 256) % 100}
    handlers[e.type](e)
    for _, stat in ipairs(watched) do
      if stats[stat] then
        local value = stats[stat]
        local tiers = watch[stat]
        for _, a in ipairs(tiers) do
          checks = checks + 1
          if not a.done and value >= a.need then
            a.done = true
            unlocked[#unlocked + 1] = a.name .. " @" .. n
          end
        end
      end
    end
  end
  for _, line in ipairs(unlocked) do
    if line:find("III", 1, true) or line:find("IV", 1, true) then print(line) end
  end
  return #unlocked * 10000000 + checks % 10000000
end
local t0 = os.clock()
local r = run(12000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
