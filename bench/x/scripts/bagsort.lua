local seed = 11

local function roll(n)
  seed = (seed * 1103515245 + 12345) % 2147483648
  return (seed // 65536) % n
end

local function by_rarity(a, b)
  if a.rarity ~= b.rarity then return a.rarity > b.rarity end
  return a.name < b.name
end

local function by_worth(a, b)
  local wa = a.value / a.weight
  local wb = b.value / b.weight
  if wa ~= wb then return wa > wb end
  return a.name < b.name
end

local function by_kind(a, b)
  if a.kind ~= b.kind then return a.kind < b.kind end
  if a.level ~= b.level then return a.level > b.level end
  return a.name < b.name
end

local function sorted(items, before)
  local n = #items
  if n < 2 then
    local c = {}
    for k = 1, n do c[k] = items[k] end
    return c
  end
  local left, right = {}, {}
  local half = n // 2
  for k = 1, n do
    if k <= half then left[#left + 1] = items[k] else right[#right + 1] = items[k] end
  end
  left = sorted(left, before)
  right = sorted(right, before)
  local out = {}
  local i, j = 1, 1
  while i <= #left and j <= #right do
    if before(right[j], left[i]) then
      out[#out + 1] = right[j]
      j = j + 1
    else
      out[#out + 1] = left[i]
      i = i + 1
    end
  end
  while i <= #left do
    out[#out + 1] = left[i]
    i = i + 1
  end
  while j <= #right do
    out[#out + 1] = right[j]
    j = j + 1
  end
  return out
end

local function new_item(kinds, words, made)
  local kind = kinds[roll(#kinds) + 1]
  local name = words[roll(#words) + 1] .. " " .. kind .. " " .. made
  local rarity = roll(5)
  local level = 1 + roll(40)
  local weight = 0.5 + roll(20) * 0.25
  local value = (level * 10 + rarity * 25) * (1 + roll(4))
  return {name = name, kind = kind, rarity = rarity, level = level, weight = weight, value = value}
end

local function run(start, frames)
  local kinds = {"sword", "armor", "ring", "potion", "scroll", "bow"}
  local words = {"Old", "Keen", "Grim", "Bright", "Heavy", "Swift", "Pale", "Iron"}
  local orders = {by_rarity, by_worth, by_kind}
  local bag = {}
  local made = 0
  for k = 1, start do
    bag[#bag + 1] = new_item(kinds, words, made)
    made = made + 1
  end
  local shown = 0
  local dropped = 0
  for f = 0, frames - 1 do
    local order = orders[f % 3 + 1]
    local view = sorted(bag, order)
    for p = 0, 11 do
      local it = view[p + 1]
      shown = (shown * 31 + it.value + p * it.level) % 1000000007
    end
    if roll(3) == 0 then
      local gone = view[12]
      for k = 1, #bag do
        if bag[k] == gone then
          table.remove(bag, k)
          break
        end
      end
      dropped = dropped + 1
    end
    bag[#bag + 1] = new_item(kinds, words, made)
    made = made + 1
  end
  return shown * 1000 + dropped
end
local t0 = os.clock()
local r = run(80, 200)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
