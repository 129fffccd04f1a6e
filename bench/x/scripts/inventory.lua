local kinds = {"arrow", "bread", "coin", "dagger", "elixir", "feather", "gem", "helm", "ink", "jerky"}

local function before(a, b)
  if a.value ~= b.value then return a.value < b.value end
  return a.name < b.name
end

local function insert(bag, item)
  bag[#bag + 1] = item
  local i = #bag
  while i > 1 and before(item, bag[i - 1]) do
    bag[i] = bag[i - 1]
    i = i - 1
  end
  bag[i] = item
end

local function run(pickups)
  local bag = {}
  local seed = 99
  local sold = 0
  local p = 0
  while p < pickups do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local kind = kinds[seed % 10 + 1]
    insert(bag, {name = kind .. " " .. (seed // 16) % 50, value = (seed // 1024) % 200, weight = 1 + seed % 7})
    if p % 3 == 2 then
      local cheap = table.remove(bag, 1)
      sold = sold + cheap.value
    end
    p = p + 1
  end
  local worth = 0
  for _, item in ipairs(bag) do worth = worth + item.value * item.weight end
  print(bag[1].name .. " .. " .. bag[#bag].name)
  return worth * 1000 + sold + #bag
end
local t0 = os.clock()
local r = run(2000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
