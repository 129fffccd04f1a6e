local stats = {"str", "dex", "int", "vit", "armor", "speed"}
local items = {
  {name = "sword", mods = {{"str", "flat", 5}, {"speed", "pct", -5}}},
  {name = "ring", mods = {{"int", "pct", 10}, {"dex", "flat", 2}, {"vit", "flat", 1}}},
  {name = "plate", mods = {{"armor", "flat", 12}, {"speed", "pct", -15}, {"vit", "pct", 5}}},
  {name = "boots", mods = {{"speed", "flat", 3}, {"dex", "pct", 8}}},
  {name = "amulet", mods = {{"str", "pct", 6}, {"int", "pct", 6}, {"dex", "pct", 6}, {"vit", "pct", 6}}},
}
local spells = {{"str", "pct", 20}, {"armor", "flat", 5}, {"speed", "pct", 30}, {"int", "flat", 4}, {"dex", "flat", -3}}

local function add_mod(h, stat, kind, value, source, expires)
  h.mods[#h.mods + 1] = {stat = stat, kind = kind, value = value, source = source, expires = expires}
  h.dirty[stat] = true
end

local function drop_source(h, source)
  local kept = {}
  for _, m in ipairs(h.mods) do
    if m.source == source then
      h.dirty[m.stat] = true
    else
      kept[#kept + 1] = m
    end
  end
  h.mods = kept
end

local function stat(h, name)
  if h.dirty[name] then
    local flat, pct = 0, 0
    for _, m in ipairs(h.mods) do
      if m.stat == name then
        if m.kind == "flat" then flat = flat + m.value else pct = pct + m.value end
      end
    end
    local v = (h.base[name] + flat) * (100 + pct) // 100
    if v < 0 then v = 0 end
    h.cache[name] = v
    h.dirty[name] = false
    h.worked = h.worked + 1
  end
  return h.cache[name]
end

local function run(heroes, ticks)
  local all = {}
  for i = 0, heroes - 1 do
    local h = {base = {}, cache = {}, dirty = {}, mods = {}, worn = {}, worked = 0, dealt = 0}
    for k = 0, #stats - 1 do
      h.base[stats[k + 1]] = 8 + (i * 3 + k * 5) % 9
      h.cache[stats[k + 1]] = 0
      h.dirty[stats[k + 1]] = true
    end
    all[#all + 1] = h
  end
  local seed = 99
  for t = 0, ticks - 1 do
    for _, h in ipairs(all) do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local roll = (seed // 4096) % 16
      if roll < 2 then
        local item = items[(seed // 65536) % #items + 1]
        if h.worn[item.name] ~= nil then
          h.worn[item.name] = nil
          drop_source(h, item.name)
        else
          h.worn[item.name] = t
          for _, m in ipairs(item.mods) do add_mod(h, m[1], m[2], m[3], item.name, -1) end
        end
      elseif roll == 2 then
        local s = spells[(seed // 65536) % #spells + 1]
        add_mod(h, s[1], s[2], s[3], "spell", t + 5 + roll)
      end
      if t % 4 == 0 then
        local spent = false
        for _, m in ipairs(h.mods) do
          if m.expires >= 0 and m.expires <= t then spent = true end
        end
        if spent then
          local kept = {}
          for _, m in ipairs(h.mods) do
            if m.expires >= 0 and m.expires <= t then h.dirty[m.stat] = true else kept[#kept + 1] = m end
          end
          h.mods = kept
        end
      end
      local hit = stat(h, "str") * 2 + stat(h, "dex") + stat(h, "speed") // 2
      local guard = stat(h, "armor") + stat(h, "vit") // 3
      h.dealt = h.dealt + hit - guard // 4 + stat(h, "int") % 3
    end
  end
  local sum = 0
  for _, h in ipairs(all) do
    sum = sum + h.dealt + h.worked + #h.mods * 13
    for _, s in ipairs(stats) do sum = sum + stat(h, s) end
  end
  return sum
end
local t0 = os.clock()
local r = run(24, 3000)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
