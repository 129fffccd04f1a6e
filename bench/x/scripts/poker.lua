local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local rank_names = {"2", "3", "4", "5", "6", "7", "8", "9", "T", "J", "Q", "K", "A"}
local suit_names = {"c", "d", "h", "s"}

local function evaluate(hand)
  local by_rank = {}
  local rank_keys = {}
  local by_suit = {}
  local suits = 0
  for _, c in ipairs(hand) do
    local r = rank_names[c.rank + 1]
    if by_rank[r] then by_rank[r].count = by_rank[r].count + 1 else
      by_rank[r] = {rank = c.rank, count = 1}
      rank_keys[#rank_keys + 1] = r
    end
    if by_suit[c.suit] then by_suit[c.suit] = by_suit[c.suit] + 1 else
      by_suit[c.suit] = 1
      suits = suits + 1
    end
  end
  local groups = {}
  for _, key in ipairs(rank_keys) do
    local g = by_rank[key]
    local i = #groups
    while i > 0 and (groups[i].count < g.count or (groups[i].count == g.count and groups[i].rank < g.rank)) do i = i - 1 end
    table.insert(groups, i + 1, g)
  end
  local flush = suits == 1
  local straight = false
  local top = groups[1].rank
  if #groups == 5 then
    if groups[1].rank - groups[5].rank == 4 then straight = true end
    if groups[1].rank == 12 and groups[2].rank == 3 then
      straight = true
      top = 3
    end
  end
  local name = "high card"
  local kind = 0
  if straight and flush then
    name = "straight flush"
    kind = 8
  elseif groups[1].count == 4 then
    name = "four of a kind"
    kind = 7
  elseif groups[1].count == 3 and groups[2].count == 2 then
    name = "full house"
    kind = 6
  elseif flush then
    name = "flush"
    kind = 5
  elseif straight then
    name = "straight"
    kind = 4
  elseif groups[1].count == 3 then
    name = "three of a kind"
    kind = 3
  elseif groups[1].count == 2 and groups[2].count == 2 then
    name = "two pair"
    kind = 2
  elseif groups[1].count == 2 then
    name = "pair"
    kind = 1
  end
  local ties = {kind}
  if straight then ties[#ties + 1] = top else
    for _, g in ipairs(groups) do ties[#ties + 1] = g.rank end
  end
  return {name = name, kind = kind, ties = ties}
end

local function compare(a, b)
  local x = a.ties
  local y = b.ties
  for i = 1, math.min(#x, #y) do
    if x[i] > y[i] then return 1 end
    if x[i] < y[i] then return -1 end
  end
  return 0
end

local function show(hand)
  local s = ""
  for _, c in ipairs(hand) do s = s .. c.name .. " " end
  return (s:gsub("^%s+", ""):gsub("%s+$", ""))
end

local function run(deals, players)
  local deck = {}
  for s = 1, 4 do
    for r = 0, 12 do deck[#deck + 1] = {rank = r, suit = suit_names[s], name = rank_names[r + 1] .. suit_names[s]} end
  end
  local seen = {}
  local chips = {}
  for p = 1, players do chips[p] = 500 end
  local seed = 77
  local split = 0
  for d = 0, deals - 1 do
    local i = 51
    while i > 0 do
      seed = lcg(seed)
      local j = (seed // 65536) % (i + 1)
      local tmp = deck[i + 1]
      deck[i + 1] = deck[j + 1]
      deck[j + 1] = tmp
      i = i - 1
    end
    local best = nil
    local winners = {}
    local pot = 0
    for p = 0, players - 1 do
      local hand = {}
      for k = 0, 4 do hand[#hand + 1] = deck[p * 5 + k + 1] end
      local e = evaluate(hand)
      if seen[e.name] then seen[e.name] = seen[e.name] + 1 else seen[e.name] = 1 end
      local bet = math.min(chips[p + 1], 5 + e.kind * 10)
      chips[p + 1] = chips[p + 1] - bet
      pot = pot + bet
      if best == nil then
        best = e
        winners = {p}
      else
        local c = compare(e, best)
        if c > 0 then
          best = e
          winners = {p}
        elseif c == 0 then winners[#winners + 1] = p end
      end
      if e.kind >= 6 and d % 4 == 0 then print("deal " .. d .. " player " .. p .. ": " .. show(hand) .. " is a " .. e.name) end
    end
    if #winners > 1 then split = split + 1 end
    for _, w in ipairs(winners) do chips[w + 1] = chips[w + 1] + pot // #winners end
    for p = 1, players do
      if chips[p] < 20 then chips[p] = chips[p] + 200 end
    end
  end
  local order = {"high card", "pair", "two pair", "three of a kind", "straight", "flush", "full house", "four of a kind", "straight flush"}
  local line = ""
  for _, n in ipairs(order) do
    if seen[n] then line = line .. n .. " " .. seen[n] .. ", " end
  end
  print(line .. "split pots " .. split)
  local sum = 0
  for p = 1, players do sum = sum * 3 + chips[p] end
  return sum
end

local t0 = os.clock()
local r = run(1500, 6)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
