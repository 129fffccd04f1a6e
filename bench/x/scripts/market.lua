local goods = {"bread", "iron", "wool", "salt", "wine", "rope"}

local function good(price, stock)
  return {price = price, base = price, stock = stock, sold = 0}
end

local function cost(g, qty)
  local c = g.price * qty
  if g.stock < 10 then c = c + c // 4 end
  return c
end

local function run(days)
  local market = {}
  for i = 0, 5 do market[goods[i + 1]] = good(5 + i * 3, 40 + i * 5) end
  local traders = {}
  for i = 0, 23 do
    traders[#traders + 1] = {name = "t" .. i, gold = 200 + i * 10, wants = {goods[i % 6 + 1], goods[(i * 5 + 1) % 6 + 1]}, bought = 0}
  end
  local seed = 17
  local receipts = 0
  local chars = 0
  local day = 0
  while day < days do
    local ledger = {}
    for _, t in ipairs(traders) do
      for _, want in ipairs(t.wants) do
        seed = (seed * 1103515245 + 12345) % 2147483648
        local g = market[want]
        local qty = 1 + (seed // 4096) % 4
        if g.stock >= qty then
          local c = cost(g, qty)
          if t.gold >= c then
            t.gold = t.gold - c
            g.stock = g.stock - qty
            g.sold = g.sold + qty
            t.bought = t.bought + qty
            local line = t.name .. " " .. want .. " x" .. qty .. " @" .. c
            if ledger[t.name] ~= nil then ledger[t.name] = ledger[t.name] .. ";" .. line else ledger[t.name] = line end
            receipts = receipts + 1
          end
        end
      end
      t.gold = t.gold + 3 + (seed // 65536) % 5
    end
    for _, name in ipairs(goods) do
      local g = market[name]
      if g.sold > 6 then g.price = g.price + 1 elseif g.price > g.base then g.price = g.price - 1 end
      g.sold = 0
      g.stock = g.stock + 4
    end
    for _, line in pairs(ledger) do chars = chars + #line end
    day = day + 1
  end
  local sum = 0
  for _, t in ipairs(traders) do sum = sum + t.gold + t.bought * 3 end
  for _, name in ipairs(goods) do sum = sum + market[name].price * 11 + market[name].stock end
  return sum * 100 + receipts + chars
end
local t0 = os.clock()
local r = run(2500)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
