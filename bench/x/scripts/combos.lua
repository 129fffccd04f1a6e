local moves = {
  {name = "fireball", keys = {"down", "fwd", "punch"}, window = 12, damage = 8},
  {name = "uppercut", keys = {"fwd", "down", "fwd", "punch"}, window = 14, damage = 12},
  {name = "hurricane", keys = {"down", "back", "kick"}, window = 12, damage = 9},
  {name = "super", keys = {"down", "fwd", "down", "fwd", "punch"}, window = 20, damage = 25},
  {name = "throw", keys = {"fwd", "punch"}, window = 4, damage = 5},
  {name = "sweep", keys = {"down", "kick"}, window = 5, damage = 4},
}
local pad = {"", "down", "fwd", "back", "punch", "kick", "up", ""}

local function found(p, move, now)
  local keys = move.keys
  local want = #keys
  local size = #p.keys
  local back = 0
  while back < size and want >= 1 do
    local at = (p.head - 1 - back + size) % size
    if now - p.times[at + 1] > move.window then return false end
    if p.keys[at + 1] == keys[want] then want = want - 1 end
    back = back + 1
  end
  return want < 1
end

local function run(players, frames)
  local all = {}
  for i = 0, players - 1 do
    local keys, times = {}, {}
    for k = 1, 16 do
      keys[k] = ""
      times[k] = -100
    end
    all[#all + 1] = {keys = keys, times = times, head = 0, seed = i * 7919 + 1, hits = {}, damage = 0}
  end
  for f = 0, frames - 1 do
    for _, p in ipairs(all) do
      p.seed = (p.seed * 1103515245 + 12345) % 2147483648
      local key = pad[(p.seed // 1024) % 8 + 1]
      if key ~= "" then
        p.keys[p.head + 1] = key
        p.times[p.head + 1] = f
        p.head = (p.head + 1) % #p.keys
        if key == "punch" or key == "kick" then
          local best = nil
          for _, m in ipairs(moves) do
            if found(p, m, f) then
              if best == nil or #m.keys > #best.keys then best = m end
            end
          end
          if best ~= nil then
            p.damage = p.damage + best.damage
            if p.hits[best.name] ~= nil then
              p.hits[best.name] = p.hits[best.name] + 1
            else
              p.hits[best.name] = 1
            end
            for k = 1, #p.keys do p.keys[k] = "" end
          end
        end
      end
    end
  end
  local sum = 0
  for _, p in ipairs(all) do
    sum = sum + p.damage
    for _, m in ipairs(moves) do
      if p.hits[m.name] ~= nil then sum = sum + p.hits[m.name] * #m.keys end
    end
  end
  return sum
end
local t0 = os.clock()
local r = run(8, 5000)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
