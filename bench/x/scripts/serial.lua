local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local statNames = {"str", "dex", "int", "luck"}

local function split(s, sep)
  local out = {}
  local start = 1
  while true do
    local i = string.find(s, sep, start, true)
    if not i then
      out[#out + 1] = string.sub(s, start)
      return out
    end
    out[#out + 1] = string.sub(s, start, i - 1)
    start = i + #sep
  end
end

local function writeEntity(e)
  local stats = {}
  for _, k in ipairs(statNames) do stats[#stats + 1] = k .. "=" .. e.stats[k] end
  local inv = {}
  for _, it in ipairs(e.inv) do inv[#inv + 1] = it.item .. "*" .. it.n end
  local fields = {"E", "" .. e.id, e.name, e.kind, "" .. e.x, "" .. e.y, "" .. e.hp, table.concat(stats, ";"),
                  table.concat(e.tags, ","), table.concat(inv, ","), (e.note:gsub("|", "&bar;"))}
  return table.concat(fields, "|")
end

local function save(world, turn)
  local lines = {"SAVE|" .. turn .. "|" .. #world}
  for _, e in ipairs(world) do lines[#lines + 1] = writeEntity(e) end
  return table.concat(lines, "\n")
end

local function readEntity(line)
  local f = split(line, "|")
  local stats = {}
  for _, pair in ipairs(split(f[8], ";")) do
    local kv = split(pair, "=")
    stats[kv[1]] = math.tointeger(tonumber(kv[2]))
  end
  local inv = {}
  for _, s in ipairs(split(f[10], ",")) do
    local p = split(s, "*")
    inv[#inv + 1] = {item = p[1], n = math.tointeger(tonumber(p[2]))}
  end
  return {id = math.tointeger(tonumber(f[2])), name = f[3], kind = f[4], x = math.tointeger(tonumber(f[5])),
          y = math.tointeger(tonumber(f[6])), hp = math.tointeger(tonumber(f[7])), stats = stats,
          tags = split(f[9], ","), inv = inv, note = (f[11]:gsub("&bar;", "|"))}
end

local function load(text)
  local lines = split(text, "\n")
  local head = split(lines[1], "|")
  local world = {}
  for i = 0, math.tointeger(tonumber(head[3])) - 1 do world[#world + 1] = readEntity(lines[i + 2]) end
  return world
end

local function differences(a, b)
  local d = 0
  if a.id ~= b.id or a.name ~= b.name or a.kind ~= b.kind then d = d + 1 end
  if a.x ~= b.x or a.y ~= b.y or a.hp ~= b.hp or a.note ~= b.note then d = d + 1 end
  for _, k in ipairs(statNames) do
    if a.stats[k] ~= b.stats[k] then d = d + 1 end
  end
  if #a.tags ~= #b.tags then return d + 1 end
  for i = 1, #a.tags do
    if a.tags[i] ~= b.tags[i] then d = d + 1 end
  end
  if #a.inv ~= #b.inv then return d + 1 end
  for i = 1, #a.inv do
    if a.inv[i].item ~= b.inv[i].item or a.inv[i].n ~= b.inv[i].n then d = d + 1 end
  end
  return d
end

local function run(count, turns)
  local kinds = {"orc", "elf", "dwarf", "human", "goblin"}
  local syllables = {"ka", "ren", "tho", "mi", "dra", "vel", "ul", "sa"}
  local items = {"sword", "potion", "arrow", "gem", "bread", "key", "scroll"}
  local tagNames = {"hostile", "merchant", "quest", "sleeping", "boss", "tamed"}
  local seed = 808
  local world = {}
  for i = 0, count - 1 do
    seed = lcg(seed)
    local r = seed // 65536
    local name = syllables[r % 8 + 1] .. syllables[(r // 8) % 8 + 1] .. " the " .. kinds[(r // 64) % 5 + 1]
    local stats = {}
    for _, k in ipairs(statNames) do
      seed = lcg(seed)
      stats[k] = 3 + (seed // 65536) % 16
    end
    world[#world + 1] = {id = i, name = name, kind = kinds[r % 5 + 1], x = r % 200, y = (r // 200) % 200, hp = 20 + r % 80,
                         stats = stats, tags = {tagNames[r % 6 + 1]}, inv = {{item = items[r % 7 + 1], n = 1 + r % 5}},
                         note = "seen near gate|" .. (r % 9)}
  end
  local last = save(world, 0)
  local checksum = 0
  for t = 0, turns - 1 do
    for _, e in ipairs(world) do
      seed = lcg(seed)
      local r = (seed // 65536) % 100
      if r < 40 then
        e.x = (e.x + 1 + r % 3) % 200
        e.y = (e.y + 199 + r % 3) % 200
      elseif r < 55 then
        e.hp = math.max(1, e.hp - r % 7)
      elseif r < 65 then
        local it = e.inv[r % #e.inv + 1]
        it.n = it.n + 1
      elseif r < 70 and #e.inv < 6 then
        e.inv[#e.inv + 1] = {item = items[r % 7 + 1], n = 1}
      elseif r < 73 and #e.tags < 4 then
        e.tags[#e.tags + 1] = tagNames[(r + t) % 6 + 1]
      elseif r < 75 then
        e.stats.luck = e.stats.luck + 1
        e.note = e.note .. "|t" .. t
      end
    end
    local text = save(world, t + 1)
    local back = load(text)
    local wrong = 0
    for i = 1, #world do wrong = wrong + differences(world[i], back[i]) end
    local now = split(text, "\n")
    local before = split(last, "\n")
    local changed = 0
    for i = 2, #now do
      if now[i] ~= before[i] then changed = changed + 1 end
    end
    checksum = (checksum * 31 + #text + changed * 7 + wrong) % 1000000007
    if t % 5 == 4 then print("turn " .. (t + 1) .. ": " .. #text .. " bytes, " .. changed .. " changed, " .. wrong .. " wrong") end
    world = back
    last = text
  end
  print(split(last, "\n")[8])
  return checksum
end

local t0 = os.clock()
local r = run(150, 20)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
