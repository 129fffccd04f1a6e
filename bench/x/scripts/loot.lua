local monsters = {"rat", "wolf", "orc", "troll"}

local function drop(item, rarity, weight, price)
  return {item = item, rarity = rarity, weight = weight, price = price}
end

local function roll(tbl, r)
  local total = 0
  for _, d in ipairs(tbl) do total = total + d.weight end
  local pick = r % total
  for _, d in ipairs(tbl) do
    if pick < d.weight then return d end
    pick = pick - d.weight
  end
  return tbl[1]
end

local function count(t)
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return n
end

local function run(kills)
  local tables = {}
  tables["rat"] = {drop("tail", "common", 50, 1), drop("fang", "common", 30, 2), drop("cheese", "rare", 5, 20)}
  tables["wolf"] = {drop("pelt", "common", 40, 3), drop("fang", "common", 40, 2), drop("claw", "rare", 10, 15), drop("eye", "epic", 2, 90)}
  tables["orc"] = {drop("axe", "common", 30, 5), drop("tusk", "rare", 12, 25), drop("coin", "common", 60, 1), drop("banner", "epic", 3, 120)}
  tables["troll"] = {drop("club", "common", 35, 6), drop("hide", "rare", 20, 30), drop("heart", "epic", 4, 200)}
  local bag = {}
  local price = {}
  local rarity = {}
  local found = {}
  local gold = 0
  local sales = 0
  local seed = 11
  local k = 0
  while k < kills do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local kind = monsters[(seed // 256) % 4 + 1]
    local d = roll(tables[kind], seed // 65536)
    local key = d.rarity .. " " .. d.item
    if bag[key] ~= nil then bag[key] = bag[key] + 1 else
      bag[key] = 1
      price[key] = d.price
      rarity[key] = d.rarity
    end
    if found[kind .. ":" .. d.item] ~= nil then found[kind .. ":" .. d.item] = found[kind .. ":" .. d.item] + 1 else found[kind .. ":" .. d.item] = 1 end
    if k % 50 == 49 then
      local sold = {}
      for name, n in pairs(bag) do
        if rarity[name] == "common" and n > 4 then
          gold = gold + n * price[name]
          sold[#sold + 1] = name
        end
      end
      for _, name in ipairs(sold) do
        bag[name] = nil
        sales = sales + 1
      end
    end
    k = k + 1
  end
  local kept = 0
  for name, n in pairs(bag) do kept = kept + n * price[name] end
  local kinds = 0
  for _, n in pairs(found) do kinds = kinds + n % 7 end
  return gold * 1000 + kept + sales * 7 + kinds + count(found)
end
local t0 = os.clock()
local r = run(120000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
