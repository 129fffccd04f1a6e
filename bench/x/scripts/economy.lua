local names = {"grain", "wood", "iron", "cloth", "salt", "wine", "wool", "fish"}

local function round(v)
  local f = math.floor(v)
  if v - f >= 0.5 then return f + 1 end
  return f
end

local function good(name, price, made, eaten)
  return {name = name, price = price, base = price, stock = 100, made = made, eaten = eaten, sold = 0}
end

local function cents(v)
  return round(v * 100.0) / 100.0
end

local function next_price(g, wanted)
  local ratio = (wanted + 1.0) / (g.stock + 1.0)
  local push = math.min(math.max(ratio, 0.5), 2.0)
  local p = g.price * (0.98 + 0.02 * push)
  local pull = (g.base - p) * 0.05
  return math.max(p + pull, 0.05)
end

local function run(days)
  local goods = {}
  for i = 0, #names - 1 do
    goods[#goods + 1] = good(names[i + 1], 1.0 + i * 0.75, 20 + (i * 7) % 13, 15 + (i * 7) % 13)
  end
  local merchants = {}
  for m = 0, 11 do merchants[#merchants + 1] = {gold = 5000 + m * 250, bag = {}, paid = {}, trades = 0} end
  local taxes = 0
  for d = 0, days - 1 do
    for _, g in ipairs(goods) do
      g.stock = g.stock + g.made - g.stock // 40
      local wanted = g.eaten + ((d // 25 + g.made) % 6) * 2
      local ate = math.min(wanted, g.stock)
      g.stock = g.stock - ate
      g.price = cents(next_price(g, wanted))
    end
    for _, m in ipairs(merchants) do
      local cheap = nil
      local low = 1.0
      for _, g in ipairs(goods) do
        local r = g.price / g.base
        if m.bag[g.name] ~= nil then
          if m.bag[g.name] > 0 and g.price >= m.paid[g.name] * 1.04 then
            local count = m.bag[g.name]
            local takings = round(g.price * 100.0) * count
            local tax = math.floor(takings * 0.05)
            m.gold = m.gold + takings - tax
            taxes = taxes + tax
            m.bag[g.name] = 0
            g.stock = g.stock + count
            g.sold = g.sold + count
            m.trades = m.trades + 1
          end
        end
        if r < low and g.stock > 0 then
          low = r
          cheap = g
        end
      end
      if cheap ~= nil then
        local each = round(cheap.price * 100.0)
        local count = math.min(math.min(m.gold // each, cheap.stock // 4), 10)
        if count > 0 then
          m.gold = m.gold - each * count
          cheap.stock = cheap.stock - count
          if m.bag[cheap.name] ~= nil then
            local held = m.bag[cheap.name]
            m.paid[cheap.name] = (m.paid[cheap.name] * held + cheap.price * count) / (held + count)
            m.bag[cheap.name] = held + count
          else
            m.paid[cheap.name] = cheap.price
            m.bag[cheap.name] = count
          end
          m.trades = m.trades + 1
        end
      end
    end
  end
  local sum = taxes
  for _, g in ipairs(goods) do sum = sum + round(g.price * 100.0) * 7 + g.stock * 3 + g.sold end
  for _, m in ipairs(merchants) do sum = sum + m.gold + m.trades * 11 end
  return sum
end
local t0 = os.clock()
local r = run(4000)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
