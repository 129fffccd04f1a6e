local facts = {"axe", "wood", "fire", "tree", "food", "meat", "cooked", "fed", "water", "knife"}
local actions = {
  {name = "go to the wood", pre = {tree = false}, eff = {tree = true}},
  {name = "go home", pre = {tree = true}, eff = {tree = false}},
  {name = "take the axe", pre = {axe = false, tree = false}, eff = {axe = true}},
  {name = "drop the axe", pre = {axe = true}, eff = {axe = false}},
  {name = "chop", pre = {axe = true, tree = true}, eff = {wood = true}},
  {name = "gather sticks", pre = {tree = true, wood = false, knife = false}, eff = {wood = true}},
  {name = "light a fire", pre = {wood = true, tree = false}, eff = {fire = true, wood = false}},
  {name = "take the knife", pre = {knife = false, tree = false}, eff = {knife = true}},
  {name = "hunt", pre = {knife = true, tree = true, meat = false}, eff = {meat = true}},
  {name = "forage", pre = {tree = true, food = false}, eff = {food = true}},
  {name = "cook", pre = {meat = true, fire = true, tree = false}, eff = {cooked = true, meat = false}},
  {name = "eat the roast", pre = {cooked = true}, eff = {fed = true, cooked = false}},
  {name = "eat berries", pre = {food = true, fire = true}, eff = {fed = true, food = false}},
  {name = "fetch water", pre = {water = false, tree = false, fire = false}, eff = {water = true}},
  {name = "put out the fire", pre = {water = true, fire = true}, eff = {water = false, fire = false}},
}
local goals = {
  {fed = true},
  {fed = true, water = true},
  {cooked = true, axe = false},
  {fire = true, knife = true, tree = true},
  {meat = true, wood = true, food = true},
  {fed = true, fire = false, tree = true},
}

local function key_of(s)
  local k = ""
  for _, f in ipairs(facts) do
    if s[f] then k = k .. "1" else k = k .. "0" end
  end
  return k
end

local function meets(s, want)
  for f, v in pairs(want) do
    if s[f] ~= v then return false end
  end
  return true
end

local function apply(s, eff)
  local n = {}
  for f, v in pairs(s) do n[f] = v end
  for f, v in pairs(eff) do n[f] = v end
  return n
end

local function plan(start, goal)
  local queue = {start}
  local depth = {0}
  local seen = {}
  seen[key_of(start)] = true
  local head = 0
  while head < #queue do
    local s = queue[head + 1]
    local d = depth[head + 1]
    head = head + 1
    if meets(s, goal) then return d, head end
    for _, a in ipairs(actions) do
      if meets(s, a.pre) then
        local n = apply(s, a.eff)
        local k = key_of(n)
        if not seen[k] then
          seen[k] = true
          queue[#queue + 1] = n
          depth[#depth + 1] = d + 1
        end
      end
    end
  end
  return -1, head
end

local function run(villagers)
  local sum = 0
  for v = 0, villagers - 1 do
    local start = {}
    local bits = (v * 2654435761) % 1024
    for _, f in ipairs(facts) do
      start[f] = bits % 2 == 1
      bits = bits // 2
    end
    start.fed = false
    local steps, looked = plan(start, goals[v % #goals + 1])
    sum = sum + steps * 1000 + looked
  end
  return sum
end
local t0 = os.clock()
local r = run(200)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
