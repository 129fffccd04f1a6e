local function price(item, book, market, memo)
  local m = memo[item]
  if m ~= nil then return m end
  local cost = 0
  if market[item] ~= nil then
    cost = market[item]
  else
    local r = book[item]
    for _, part in ipairs(r.parts) do
      cost = cost + price(part.name, book, market, memo) * part.count
    end
    cost = cost + r.work
  end
  memo[item] = cost
  return cost
end

local function need(item, count, book, market, list, order)
  if market[item] ~= nil then
    if list[item] ~= nil then list[item] = list[item] + count
    else list[item] = count; order[#order + 1] = item end
    return
  end
  for _, part in ipairs(book[item].parts) do
    need(part.name, part.count * count, book, market, list, order)
  end
end

local function recipe(book, name, work, parts)
  local list = {}
  local k = 1
  while k <= #parts do
    list[#list + 1] = {name = parts[k], count = parts[k + 1]}
    k = k + 2
  end
  book[name] = {work = work, parts = list}
end

local function run(rounds)
  local market = {ore = 4, wood = 2, coal = 3, hide = 5, thread = 1, gem = 40, salt = 2, herb = 3}
  local raws = {"ore", "wood", "coal", "hide", "thread", "gem", "salt", "herb"}
  local book = {}
  recipe(book, "ingot", 2, {"ore", 2, "coal", 1})
  recipe(book, "plank", 1, {"wood", 2})
  recipe(book, "leather", 2, {"hide", 1, "salt", 1})
  recipe(book, "cloth", 1, {"thread", 4})
  recipe(book, "steel", 4, {"ingot", 2, "coal", 2})
  recipe(book, "handle", 1, {"plank", 1, "leather", 1})
  recipe(book, "blade", 5, {"steel", 2})
  recipe(book, "sword", 8, {"blade", 1, "handle", 1, "gem", 1})
  recipe(book, "shield", 6, {"plank", 3, "ingot", 2, "leather", 1})
  recipe(book, "armor", 10, {"steel", 4, "leather", 3, "cloth", 2})
  recipe(book, "bow", 4, {"plank", 2, "thread", 6})
  recipe(book, "arrows", 2, {"plank", 1, "ingot", 1})
  recipe(book, "potion", 2, {"herb", 3, "salt", 1})
  recipe(book, "kit", 3, {"potion", 2, "cloth", 1, "leather", 1})
  recipe(book, "knight", 20, {"sword", 1, "shield", 1, "armor", 1, "kit", 1})
  recipe(book, "ranger", 18, {"bow", 1, "arrows", 4, "leather", 2, "kit", 2})
  local orders = {"knight", "ranger", "sword", "armor", "bow", "kit", "shield", "arrows"}
  local seed = 17
  local total = 0
  local memo = {}
  for r = 0, rounds - 1 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    if r % 4 == 0 then
      local raw = raws[(seed // 256) % #raws + 1]
      market[raw] = 1 + (market[raw] + seed % 7) % 50
      memo = {}
    end
    local want = orders[(seed // 65536) % 8 + 1]
    total = (total + price(want, book, market, memo)) % 1000000007
    local list, order = {}, {}
    need(want, 1 + seed % 3, book, market, list, order)
    for _, k in ipairs(order) do total = (total + list[k] * #k) % 1000000007 end
  end
  return total
end
local t0 = os.clock()
local r = run(6000)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
