local statNames = {"str", "dex", "int", "vit", "wis"}
local growth = {
  warrior = {str = 3, dex = 1, int = 0, vit = 2, wis = 0},
  rogue = {str = 1, dex = 3, int = 1, vit = 1, wis = 0},
  mage = {str = 0, dex = 1, int = 3, vit = 0, wis = 2},
  cleric = {str = 1, dex = 0, int = 1, vit = 2, wis = 2}
}
local favours = {warrior = "vit", rogue = "str", mage = "wis", cleric = "int"}
local monsters = {rat = 5, goblin = 14, wolf = 22, orc = 40, ogre = 95, drake = 260}
local kinds = {"rat", "goblin", "wolf", "orc", "ogre", "drake"}

local function xpFor(level)
  return math.floor(80.0 * level ^ 1.6 + level * 20.0)
end

local function hero(name, cls)
  local sheet = {}
  for _, s in ipairs(statNames) do sheet[s] = 5 end
  return {name = name, cls = cls, level = 1, xp = 0, next = xpFor(1), points = 0, sheet = sheet, kills = {}, titles = {}}
end

local function levelUp(h)
  h.xp = h.xp - h.next
  h.level = h.level + 1
  h.next = xpFor(h.level)
  local g = growth[h.cls]
  for _, s in ipairs(statNames) do h.sheet[s] = h.sheet[s] + g[s] end
  h.points = h.points + 2
  local fav = favours[h.cls]
  while h.points > 0 do
    local low = fav
    for _, s in ipairs(statNames) do
      if h.sheet[s] < h.sheet[low] and g[s] > 0 then low = s end
    end
    h.sheet[low] = h.sheet[low] + 1
    h.points = h.points - 1
  end
  if h.level % 10 == 0 then h.titles[#h.titles + 1] = h.cls .. " of rank " .. h.level // 10 end
end

local function power(h)
  local s = h.sheet
  return s.str * 2 + s.dex * 2 + s.int * 2 + s.vit * 3 + s.wis + h.level * 5
end

local function run(days)
  local heroes = {}
  local classes = {"warrior", "rogue", "mage", "cleric"}
  for i = 0, 11 do heroes[#heroes + 1] = hero("hero" .. i, classes[i % 4 + 1]) end
  local seed = 17
  local ups = 0
  for d = 0, days - 1 do
    for _, h in ipairs(heroes) do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local reach = math.min(1 + h.level // 6, #kinds)
      local kind = kinds[(seed // 65536) % reach + 1]
      local tier = 1 + (seed // 4096) % 3
      local gain = monsters[kind] * tier
      if power(h) < gain * 2 then gain = gain // 2 end
      h.xp = h.xp + gain
      local key = kind .. ":" .. tier
      if h.kills[key] ~= nil then h.kills[key] = h.kills[key] + 1 else h.kills[key] = 1 end
      while h.xp >= h.next do
        levelUp(h)
        ups = ups + 1
      end
    end
  end
  local sum = ups
  for _, h in ipairs(heroes) do
    sum = sum + h.level * 1000 + h.xp + power(h) * 7 + #h.titles
    for _, s in ipairs(statNames) do sum = sum + h.sheet[s] end
    for _, k in ipairs(kinds) do
      if h.kills[k .. ":3"] ~= nil then sum = sum + h.kills[k .. ":3"] end
    end
  end
  return sum
end
local t0 = os.clock()
local r = run(12000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
