local resources = {"wood", "stone", "ore", "fibre", "herb"}

local function recipe(product, needs, counts)
  return {product = product, needs = needs, counts = counts, made = 0}
end

local function can_make(stock, r)
  local i = 1
  while i <= #r.needs do
    local need = r.needs[i]
    if stock[need] == nil then return false end
    if stock[need] < r.counts[i] then return false end
    i = i + 1
  end
  return true
end

local function make(stock, r)
  local i = 1
  while i <= #r.needs do
    local need = r.needs[i]
    stock[need] = stock[need] - r.counts[i]
    i = i + 1
  end
  if stock[r.product] ~= nil then stock[r.product] = stock[r.product] + 1 else stock[r.product] = 1 end
  r.made = r.made + 1
end

local function run(ticks)
  local book = {}
  book[#book + 1] = recipe("plank", {"wood"}, {2})
  book[#book + 1] = recipe("rope", {"fibre"}, {3})
  book[#book + 1] = recipe("ingot", {"ore", "wood"}, {2, 1})
  book[#book + 1] = recipe("potion", {"herb", "stone"}, {2, 1})
  book[#book + 1] = recipe("tool", {"ingot", "plank", "rope"}, {1, 2, 1})
  book[#book + 1] = recipe("wall", {"stone", "plank"}, {4, 2})
  book[#book + 1] = recipe("cart", {"plank", "tool", "rope"}, {4, 1, 2})
  local stock = {}
  local seed = 17
  local t = 0
  while t < ticks do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local res = resources[seed % 5 + 1]
    local amount = 1 + (seed // 32) % 3
    if stock[res] ~= nil then stock[res] = stock[res] + amount else stock[res] = amount end
    if t % 4 == 3 then
      for _, r in ipairs(book) do
        if can_make(stock, r) then make(stock, r) end
      end
    end
    t = t + 1
  end
  local score = 0
  local w = 1
  for _, r in ipairs(book) do
    score = score + r.made * w
    w = w * 3
  end
  for _, name in ipairs(resources) do
    if stock[name] ~= nil then score = score + stock[name] end
  end
  return score
end
local t0 = os.clock()
local r = run(100000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
