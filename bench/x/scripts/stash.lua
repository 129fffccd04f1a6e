local kinds = {"sword", "shield", "bow", "helm", "ring", "boots", "staff", "cloak"}

local function item(name, kind, value, weight)
  return {name = name, kind = kind, value = value, weight = weight, wear = 0, rank = value * 100 // weight}
end

local function better(a, b)
  if a.rank ~= b.rank then return a.rank > b.rank end
  return a.name < b.name
end

local function order(items)
  local i = 2
  while i <= #items do
    local it = items[i]
    local j = i
    while j > 1 and better(it, items[j - 1]) do
      items[j] = items[j - 1]
      j = j - 1
    end
    items[j] = it
    i = i + 1
  end
end

local function run(ticks)
  local stash = {}
  local seed = 7
  local broken = 0
  local carried = 0
  local tick = 0
  while tick < ticks do
    for n = 1, 2 do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local kind = kinds[seed % 8 + 1]
      stash[#stash + 1] = item(kind .. " " .. ((seed // 64) % 100), kind, 10 + (seed // 1024) % 300, 1 + (seed // 8) % 9)
    end
    local kept = {}
    for _, it in ipairs(stash) do
      it.wear = it.wear + 1 + it.weight % 3
      if it.wear < 60 then
        it.value = it.value - it.value // 50
        it.rank = it.value * 100 // it.weight
        kept[#kept + 1] = it
      else
        broken = broken + 1
      end
    end
    stash = kept
    order(stash)
    local load = 0
    local worth = 0
    for _, it in ipairs(stash) do
      if load + it.weight <= 40 and it.kind ~= "staff" then
        load = load + it.weight
        worth = worth + it.value
      end
    end
    carried = carried + worth % 1000
    tick = tick + 1
  end
  local total = 0
  for _, it in ipairs(stash) do total = total + it.value * it.weight end
  local best = stash[1]
  print(best.name .. " " .. best.rank)
  return carried * 1000 + total % 1000 + broken * 7 + #stash
end
local t0 = os.clock()
local r = run(2400)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
