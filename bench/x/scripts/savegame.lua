local function split(text, sep)
  local out = {}
  local from = 1
  while true do
    local a, b = string.find(text, sep, from, true)
    if not a then break end
    out[#out + 1] = string.sub(text, from, a - 1)
    from = b + 1
  end
  out[#out + 1] = string.sub(text, from)
  return out
end

local function save(units)
  local lines = {}
  for _, u in ipairs(units) do
    lines[#lines + 1] = "name=" .. u.name .. ";hp=" .. u.hp .. ";x=" .. u.x .. ";y=" .. u.y .. ";items=" .. table.concat(u.items, ",")
  end
  return table.concat(lines, "\n")
end

local function load(text)
  local sum = 0
  for _, line in ipairs(split(text, "\n")) do
    for _, pair in ipairs(split(line, ";")) do
      local kv = split(pair, "=")
      local key = kv[1]
      if key == "hp" or key == "x" or key == "y" then sum = sum + math.tointeger(kv[2]) end
      if key == "items" then sum = sum + #split(kv[2], ",") end
      if key == "name" then sum = sum + #kv[2] end
    end
  end
  return sum
end

local function run(count, saves)
  local units = {}
  local loot = {"sword", "shield", "potion", "key", "map", "rope"}
  for i = 0, count - 1 do
    local items = {}
    local n = i % 4 + 1
    for k = 0, n - 1 do items[#items + 1] = loot[(i + k * 5) % 6 + 1] end
    units[#units + 1] = {name = "unit" .. i, hp = 50 + i % 50, x = i * 3 % 200, y = i * 7 % 200, items = items}
  end
  local total = 0
  for s = 0, saves - 1 do
    for _, u in ipairs(units) do
      u.hp = (u.hp * 7 + s) % 100
      u.x = (u.x + 3) % 200
    end
    local text = save(units)
    total = total + #text + load(text)
  end
  return total
end
local t0 = os.clock()
local r = run(300, 60)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
