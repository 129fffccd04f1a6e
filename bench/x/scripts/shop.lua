local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local function money(cents)
  local c = "" .. cents % 100
  if cents % 100 < 10 then c = "0" .. c end
  return (cents // 100) .. "." .. c
end

local function padRight(s, width, fill)
  local out = s
  while #out < width do out = out .. fill end
  return out
end

local function padLeft(s, width)
  local out = s
  while #out < width do out = " " .. out end
  return out
end

local Merchant = {}
Merchant.__index = Merchant
function Merchant.new(name, greed)
  return setmetatable({name = name, greed = greed, stock = {}, keys = {}, cash = 5000, sales = 0}, Merchant)
end
function Merchant:carry(item, qty, base)
  if self.stock[item] == nil then self.keys[#self.keys + 1] = item end
  self.stock[item] = {qty = qty, target = qty, base = base, sold = 0}
end
function Merchant:sells(item)
  local s = self.stock[item]
  return s ~= nil and s.qty > 0
end
function Merchant:price(item)
  local s = self.stock[item]
  local scarcity = (s.target - s.qty) * 1.0 / s.target
  local p = s.base * (1.0 + 0.6 * scarcity) * self.greed
  return math.floor(math.max(p, s.base * 0.5) + 0.5)
end
function Merchant:least(item) return self:price(item) * (70 + math.floor(self.greed * 10.0)) // 100 end
function Merchant:sell(item, price)
  local s = self.stock[item]
  s.qty = s.qty - 1
  s.sold = s.sold + 1
  self.cash = self.cash + price
  self.sales = self.sales + 1
end
function Merchant:restock(seed)
  for _, item in ipairs(self.keys) do
    local s = self.stock[item]
    s.qty = s.qty + (s.target - s.qty + 1) // 2
    seed = lcg(seed)
    local drift = (seed // 65536) % 7
    if drift == 0 and s.base > 20 then s.base = s.base - s.base // 20 elseif drift == 6 then s.base = s.base + s.base // 25 + 1 end
  end
end

local Buyer = {}
Buyer.__index = Buyer
function Buyer.new(name, gold, wants, patience)
  return setmetatable({name = name, gold = gold, wants = wants, patience = patience, bag = {}}, Buyer)
end
function Buyer:opening(ask) return ask * (50 + self.patience * 5) // 100 end
function Buyer:raise(offer, counter) return offer + (counter - offer) // (4 - self.patience // 3) + 1 end
function Buyer:keep(item)
  if self.bag[item] then self.bag[item] = self.bag[item] + 1 else self.bag[item] = 1 end
end

local function haggle(b, m, item)
  local ask = m:price(item)
  local least = m:least(item)
  local offer = b:opening(ask)
  local counter = ask
  local round = 0
  while round <= b.patience do
    if offer >= counter then return {ok = true, price = counter, rounds = round + 1, ask = ask} end
    if offer >= least then return {ok = true, price = offer, rounds = round + 1, ask = ask} end
    counter = math.max(least, counter - (counter - offer) // 3)
    offer = b:raise(offer, counter)
    round = round + 1
  end
  if counter <= b.gold // 4 then return {ok = true, price = counter, rounds = round, ask = ask} end
  return {ok = false, price = 0, rounds = round, ask = ask}
end

local function run(days, crowd)
  local items = {"bread", "apples", "rope", "lantern", "iron sword", "leather boots", "healing potion", "arrows", "shield", "map", "torch", "cheese"}
  local bases = {120, 80, 250, 900, 4500, 1800, 1500, 300, 3200, 700, 90, 220}
  local merchants = {Merchant.new("Greta", 1.1), Merchant.new("Oswin", 0.95), Merchant.new("Pell", 1.25), Merchant.new("Dara", 1.0)}
  local seed = 4242
  for mi = 0, #merchants - 1 do
    local m = merchants[mi + 1]
    for i = 0, #items - 1 do
      if (i + mi) % 3 ~= 0 then
        seed = lcg(seed)
        m:carry(items[i + 1], 5 + (seed // 65536) % 12, bases[i + 1])
      end
    end
  end
  local names = {"Ann", "Bo", "Cid", "Dee", "Eli", "Fay", "Gus", "Hal", "Ivy", "Jo"}
  local deals = 0
  local walked = 0
  local rounds = 0
  local saved = 0
  for day = 0, days - 1 do
    for k = 0, crowd - 1 do
      seed = lcg(seed)
      local wants = {}
      for w = 1, 3 + (seed // 65536) % 3 do
        seed = lcg(seed)
        wants[#wants + 1] = items[(seed // 65536) % #items + 1]
      end
      seed = lcg(seed)
      local b = Buyer.new(names[k % #names + 1] .. k, 3000 + (seed // 65536) % 9000, wants, (seed // 256) % 6)
      local receipt = "== " .. b.name .. " day " .. (day + 1) .. " ==\n"
      local spent = 0
      for _, item in ipairs(b.wants) do
        local best = nil
        local low = 1000000
        for _, m in ipairs(merchants) do
          if m:sells(item) then
            local p = m:price(item)
            if p < low then
              low = p
              best = m
            end
          end
        end
        if best == nil then
          receipt = receipt .. padRight(item, 16, " ") .. "sold out\n"
        else
          local h = haggle(b, best, item)
          rounds = rounds + h.rounds
          if not h.ok or h.price > b.gold then
            walked = walked + 1
            receipt = receipt .. padRight(item, 16, " ") .. "no deal at " .. money(h.ask) .. "\n"
          else
            best:sell(item, h.price)
            b.gold = b.gold - h.price
            b:keep(item)
            spent = spent + h.price
            saved = saved + h.ask - h.price
            deals = deals + 1
            receipt = receipt .. padRight(item .. " (" .. best.name .. ")", 24, ".") .. padLeft(money(h.price), 9) .. "\n"
          end
        end
      end
      receipt = receipt .. padRight("total", 24, " ") .. padLeft(money(spent), 9) .. "\n"
      if day % 10 == 3 and k == 7 then print((receipt:gsub("^%s+", ""):gsub("%s+$", ""))) end
    end
    for _, m in ipairs(merchants) do
      seed = lcg(seed)
      m:restock(seed)
    end
    if day % 10 == 9 then
      local line = "day " .. (day + 1) .. ":"
      for _, m in ipairs(merchants) do line = line .. " " .. m.name .. " " .. money(m.cash) .. "/" .. m.sales end
      print(line .. " deals " .. deals .. " walked " .. walked)
    end
  end
  local prices = ""
  local d = merchants[4]
  for _, item in ipairs(d.keys) do prices = prices .. item .. "=" .. money(d:price(item)) .. " " end
  print((prices:gsub("%s+$", "")))
  return deals * 100000 + walked * 100 + rounds % 100 + saved % 1000
end

local t0 = os.clock()
local r = run(60, 30)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
