local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local eras = {"stone", "bronze", "iron", "steel", "steam", "volt"}
local kinds = {"tools", "craft", "works", "lore", "arms", "roads", "ships", "forge", "mills", "farms"}
local seed = 99

local function roll(n)
  seed = lcg(seed)
  return (seed // 65536) % n
end

local function contains(list, v)
  for _, x in ipairs(list) do if x == v then return true end end
  return false
end

local function find(list, v)
  for i, x in ipairs(list) do if x == v then return i - 1 end end
  return -1
end

local function count(obj)
  local n = 0
  for _ in pairs(obj) do n = n + 1 end
  return n
end

local function makeTree(names)
  local tree = {}
  for i = 0, #names - 1 do
    local name = names[i + 1]
    local era = i // #kinds
    local t = {name = name, cost = 20 + era * 15 + roll(20), value = 1 + roll(9), needs = {}, unlocks = {}}
    if i > 0 then
      local want = 1 + roll(3)
      local tries = 0
      while #t.needs < want and tries < 10 do
        local lo = i - 15
        if lo < 0 then lo = 0 end
        local need = names[lo + roll(i - lo) + 1]
        if not contains(t.needs, need) then
          t.needs[#t.needs + 1] = need
          local u = tree[need].unlocks
          u[#u + 1] = name
        end
        tries = tries + 1
      end
    end
    tree[name] = t
  end
  return tree
end

local function order(tree, names)
  local waiting = {}
  local queue = {}
  for _, name in ipairs(names) do
    waiting[name] = #tree[name].needs
    if waiting[name] == 0 then queue[#queue + 1] = name end
  end
  local out = {}
  local head = 1
  while head <= #queue do
    local name = queue[head]
    head = head + 1
    out[#out + 1] = name
    for _, nxt in ipairs(tree[name].unlocks) do
      waiting[nxt] = waiting[nxt] - 1
      if waiting[nxt] == 0 then queue[#queue + 1] = nxt end
    end
  end
  return out
end

local function prereqs(tree, name, seen, out)
  if seen[name] ~= nil then return end
  seen[name] = true
  for _, need in ipairs(tree[name].needs) do prereqs(tree, need, seen, out) end
  out[#out + 1] = name
end

local function ready(tree, known, name)
  if known[name] ~= nil then return false end
  for _, need in ipairs(tree[name].needs) do
    if known[need] == nil then return false end
  end
  return true
end

local function choose(tree, ord, known)
  local best = ""
  local bestScore = -1
  for _, name in ipairs(ord) do
    if ready(tree, known, name) then
      local t = tree[name]
      local score = t.value * 1000 // t.cost
      if score > bestScore then
        bestScore = score
        best = name
      end
    end
  end
  return best
end

local t0 = os.clock()
local names = {}
for _, e in ipairs(eras) do
  for _, k in ipairs(kinds) do names[#names + 1] = e .. " " .. k end
end

local grand = 0
for round = 0, 9 do
  local tree = makeTree(names)
  local ord = order(tree, names)
  local check = 0
  for i = 1, #ord do check = (check * 31 + find(names, ord[i])) % 1000003 end
  print("round " .. round .. ": order of " .. #ord .. " starts " .. ord[1] .. ", " .. ord[2] .. ", " .. ord[3] .. " check " .. check)
  local factions = {}
  for f = 0, 5 do
    local goal = names[#names - 1 - roll(12) + 1]
    local path = {}
    prereqs(tree, goal, {}, path)
    local cost = 0
    for _, p in ipairs(path) do cost = cost + tree[p].cost end
    factions[#factions + 1] = {name = "faction" .. f, rate = 8 + f * 3, known = {}, knownCount = 0, target = "", progress = 0, done = 0, last = "", goal = goal, path = #path, cost = cost}
  end
  local turn = 0
  local finished = 0
  while finished < #factions and turn < 500 do
    turn = turn + 1
    for _, fa in ipairs(factions) do
      if fa.done == 0 then
        if fa.target == "" then
          fa.target = choose(tree, ord, fa.known)
          fa.progress = 0
        end
        fa.progress = fa.progress + fa.rate
        local t = tree[fa.target]
        if fa.progress >= t.cost then
          fa.known[fa.target] = true
          fa.last = fa.target
          fa.target = ""
          if count(fa.known) == #names then
            fa.done = turn
            finished = finished + 1
          end
        end
      end
    end
  end
  for _, fa in ipairs(factions) do
    print("  " .. fa.name .. " goal " .. fa.goal .. " needs " .. fa.path .. " techs costing " .. fa.cost .. "; all known at turn " .. fa.done .. ", last " .. fa.last)
    grand = grand + fa.done + fa.cost
  end
end
print("grand " .. grand)
local t1 = os.clock()
print(string.format("%.9f", t1 - t0))
