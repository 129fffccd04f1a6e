local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local cards = {}
local cardOrder = {}
local function card(name, cost, price, effects)
  cards[name] = {name = name, cost = cost, price = price, effects = effects, played = 0}
  cardOrder[#cardOrder + 1] = name
end
local function fx(op, n) return {op = op, n = n} end

card("strike", 1, 0, {fx("damage", 6)})
card("defend", 1, 0, {fx("block", 5)})
card("coin", 0, 0, {fx("gold", 1)})
card("cleave", 1, 3, {fx("damage", 9)})
card("shield", 1, 3, {fx("block", 8), fx("draw", 1)})
card("venom", 1, 4, {fx("poison", 4)})
card("insight", 0, 4, {fx("draw", 2)})
card("rage", 0, 5, {fx("energy", 2), fx("weak", 1)})
card("hoard", 1, 4, {fx("gold", 3)})
card("smite", 2, 6, {fx("damage", 18), fx("heal", 3)})
card("barrage", 2, 7, {fx("damage", 5), fx("damage", 5), fx("damage", 5), fx("poison", 2)})
local market = {"cleave", "shield", "venom", "insight", "rage", "hoard", "smite", "barrage"}

local seed = 4242
local function roll(n)
  seed = lcg(seed)
  return (seed // 65536) % n
end

local function shuffle(pile)
  local i = #pile - 1
  while i > 0 do
    local j = roll(i + 1)
    local t = pile[i + 1]
    pile[i + 1] = pile[j + 1]
    pile[j + 1] = t
    i = i - 1
  end
end

local function draw(hero, n)
  for _ = 1, n do
    if #hero.draw == 0 then
      if #hero.discard == 0 then return end
      for _, c in ipairs(hero.discard) do hero.draw[#hero.draw + 1] = c end
      hero.discard = {}
      shuffle(hero.draw)
      hero.shuffles = hero.shuffles + 1
    end
    hero.hand[#hero.hand + 1] = table.remove(hero.draw)
  end
end

local function worth(hero, foe, name)
  local c = cards[name]
  local w = 0
  for _, f in ipairs(c.effects) do
    if f.op == "damage" then w = w + f.n * 2
    elseif f.op == "block" then
      if foe.intent > hero.block then w = w + f.n * 2 else w = w + 1 end
    elseif f.op == "poison" then w = w + f.n * 3
    elseif f.op == "draw" then w = w + f.n * 5
    elseif f.op == "energy" then w = w + f.n * 6
    elseif f.op == "gold" then w = w + f.n * 3
    elseif f.op == "heal" then w = w + f.n
    end
  end
  return w * 10 // (c.cost + 1)
end

local function play(hero, foe, name)
  local c = cards[name]
  hero.energy = hero.energy - c.cost
  c.played = c.played + 1
  for _, f in ipairs(c.effects) do
    if f.op == "damage" then
      local d = f.n
      if hero.weak > 0 then d = d * 3 // 4 end
      foe.hp = foe.hp - d
      hero.dealt = hero.dealt + d
    elseif f.op == "block" then hero.block = hero.block + f.n
    elseif f.op == "poison" then foe.poison = foe.poison + f.n
    elseif f.op == "draw" then draw(hero, f.n)
    elseif f.op == "energy" then hero.energy = hero.energy + f.n
    elseif f.op == "weak" then hero.weak = hero.weak + f.n
    elseif f.op == "gold" then hero.gold = hero.gold + f.n
    elseif f.op == "heal" then hero.hp = math.min(hero.maxHp, hero.hp + f.n)
    end
  end
end

local function turn(hero, foe)
  hero.energy = 3
  hero.block = 0
  draw(hero, 5)
  while foe.hp > 0 do
    local best = -1
    local bestWorth = -1
    for i = 0, #hero.hand - 1 do
      local name = hero.hand[i + 1]
      if cards[name].cost <= hero.energy then
        local w = worth(hero, foe, name)
        if w > bestWorth then
          bestWorth = w
          best = i
        end
      end
    end
    if best < 0 then break end
    local name = table.remove(hero.hand, best + 1)
    play(hero, foe, name)
    hero.discard[#hero.discard + 1] = name
  end
  for _, c in ipairs(hero.hand) do hero.discard[#hero.discard + 1] = c end
  hero.hand = {}
  if hero.weak > 0 then hero.weak = hero.weak - 1 end
  if foe.poison > 0 then
    foe.hp = foe.hp - foe.poison
    hero.dealt = hero.dealt + foe.poison
    foe.poison = foe.poison - 1
  end
  if foe.hp <= 0 then return end
  local hit = foe.intent - hero.block
  if hit > 0 then hero.hp = hero.hp - hit end
  foe.step = (foe.step + 1) % #foe.pattern
  foe.intent = foe.pattern[foe.step + 1]
end

local function shop(hero)
  while true do
    local offer = {}
    for _, m in ipairs(market) do
      if cards[m].price <= hero.gold then offer[#offer + 1] = m end
    end
    if #offer == 0 then return end
    local pick = offer[roll(#offer) + 1]
    hero.gold = hero.gold - cards[pick].price
    hero.discard[#hero.discard + 1] = pick
    hero.bought[#hero.bought + 1] = pick
  end
end

local foes = {{name = "slime", hp = 30, pattern = {6, 4, 9}}, {name = "bandit", hp = 46, pattern = {8, 12, 3, 8}}, {name = "wolf", hp = 40, pattern = {5, 5, 14}}, {name = "knight", hp = 70, pattern = {10, 16, 6}}, {name = "wyrm", hp = 110, pattern = {12, 20, 8, 25}}}
local turns = 0
local shuffles = 0
local bought = 0

local function run(r)
  local hero = {hp = 80, maxHp = 80, energy = 3, block = 0, weak = 0, gold = 0, draw = {}, hand = {}, discard = {}, bought = {}, shuffles = 0, dealt = 0}
  for _ = 1, 5 do hero.draw[#hero.draw + 1] = "strike" end
  for _ = 1, 4 do hero.draw[#hero.draw + 1] = "defend" end
  for _ = 1, 3 do hero.draw[#hero.draw + 1] = "coin" end
  shuffle(hero.draw)
  local fights = 0
  while hero.hp > 0 and fights < 120 do
    local kind = foes[fights % #foes + 1]
    local tier = fights // #foes
    local foe = {name = kind.name, hp = kind.hp + tier * 6, poison = 0, step = 0, pattern = kind.pattern, intent = kind.pattern[1] + tier}
    local t = 0
    while foe.hp > 0 and hero.hp > 0 and t < 40 do
      turn(hero, foe)
      t = t + 1
    end
    turns = turns + t
    fights = fights + 1
    hero.hp = math.min(hero.maxHp, hero.hp + 12)
    hero.gold = hero.gold + 2
    shop(hero)
    if fights % 20 == 0 then print("run " .. r .. " fight " .. fights .. " " .. foe.name .. " in " .. t .. " turns, hp " .. hero.hp .. ", deck " .. (#hero.draw + #hero.discard) .. ", gold " .. hero.gold .. ", dealt " .. hero.dealt) end
  end
  shuffles = shuffles + hero.shuffles
  bought = bought + #hero.bought
  print("run " .. r .. " ends after " .. fights .. " fights with hp " .. hero.hp .. ", last bought " .. hero.bought[#hero.bought])
  return fights
end

local t0 = os.clock()
local fights = 0
for r = 0, 29 do fights = fights + run(r) end
local plays = ""
for _, name in ipairs(cardOrder) do plays = plays .. " " .. name .. ":" .. cards[name].played end
print("fights " .. fights .. " turns " .. turns .. " shuffles " .. shuffles .. " bought " .. bought)
print("played" .. plays)
local t1 = os.clock()
print(string.format("%.9f", t1 - t0))
