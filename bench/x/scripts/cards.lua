local function rank(hand)
  local ranks = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
  local suits = {0, 0, 0, 0}
  for _, c in ipairs(hand) do
    ranks[c % 13 + 1] = ranks[c % 13 + 1] + 1
    suits[c // 13 + 1] = suits[c // 13 + 1] + 1
  end
  local flush = false
  for _, s in ipairs(suits) do
    if s == 5 then flush = true end
  end
  local pairs, three, four, run = 0, 0, 0, 0
  local straight = false
  local high = 0
  for r = 0, 12 do
    local n = ranks[r + 1]
    if n > 0 then
      high = r
      run = run + 1
      if run == 5 then straight = true end
    else
      run = 0
    end
    if n == 2 then pairs = pairs + 1 end
    if n == 3 then three = three + 1 end
    if n == 4 then four = four + 1 end
  end
  local kind = 0
  if straight and flush then
    kind = 8
  elseif four > 0 then
    kind = 7
  elseif three > 0 and pairs > 0 then
    kind = 6
  elseif flush then
    kind = 5
  elseif straight then
    kind = 4
  elseif three > 0 then
    kind = 3
  elseif pairs == 2 then
    kind = 2
  elseif pairs == 1 then
    kind = 1
  end
  return kind * 100 + high
end

local function run(players, deals)
  local deck = {}
  for c = 0, 51 do deck[#deck + 1] = c end
  local seed = 2024
  local chips = {}
  for p = 1, players do chips[p] = 1000 end
  local kinds = {0, 0, 0, 0, 0, 0, 0, 0, 0}
  for d = 0, deals - 1 do
    local i = 51
    while i > 0 do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local j = (seed // 65536) % (i + 1)
      local tmp = deck[i + 1]
      deck[i + 1] = deck[j + 1]
      deck[j + 1] = tmp
      i = i - 1
    end
    local best = -1
    local winner = 0
    local pot = 0
    for p = 0, players - 1 do
      local hand = {}
      for k = 0, 4 do hand[#hand + 1] = deck[p * 5 + k + 1] end
      local score = rank(hand)
      local kind = score // 100
      kinds[kind + 1] = kinds[kind + 1] + 1
      local bet = 10 + kind * 5
      if bet > chips[p + 1] then bet = chips[p + 1] end
      chips[p + 1] = chips[p + 1] - bet
      pot = pot + bet
      if score > best then
        best = score
        winner = p
      end
    end
    chips[winner + 1] = chips[winner + 1] + pot
  end
  local sum = 0
  for k = 1, 9 do sum = sum * 7 + kinds[k] end
  for p = 0, players - 1 do sum = sum + chips[p + 1] * (p + 1) end
  return sum
end
local t0 = os.clock()
local r = run(6, 2400)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
