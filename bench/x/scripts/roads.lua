local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local function build(count)
  local heads = {"Ash", "Bram", "Cold", "Dun", "Elm", "Fair", "Glen", "High", "Iron", "Kings"}
  local tails = {"ford", "wick", "moor", "haven", "stead", "gate"}
  local towns = {}
  local names = {}
  local seed = 7
  for i = 0, count - 1 do
    local name = heads[i % 10 + 1] .. tails[(i // 10) % 6 + 1]
    seed = lcg(seed)
    local x = (seed // 256) % 100
    seed = lcg(seed)
    local y = (seed // 256) % 100
    towns[name] = {name = name, x = x, y = y, roads = {}}
    names[#names + 1] = name
  end
  for i = 1, #names do
    local a = towns[names[i]]
    for k = 1, 3 do
      seed = lcg(seed)
      local b = towns[names[(seed // 65536) % #names + 1]]
      if b.name ~= a.name then
        local len = math.abs(a.x - b.x) + math.abs(a.y - b.y) + (seed // 8) % 9 + 1
        a.roads[#a.roads + 1] = {to = b.name, len = len, closed = false}
        b.roads[#b.roads + 1] = {to = a.name, len = len, closed = false}
      end
    end
  end
  return towns, names, seed
end

local function route(towns, names, from, to)
  local dist = {}
  local prev = {}
  local done = {}
  dist[from] = 0
  local open = {from}
  while #open > 0 do
    local bi = 1
    for i = 2, #open do
      if dist[open[i]] < dist[open[bi]] then bi = i end
    end
    local here = open[bi]
    table.remove(open, bi)
    if here == to then break end
    if not done[here] then
      done[here] = true
      local d = dist[here]
      for _, road in ipairs(towns[here].roads) do
        if not road.closed and not done[road.to] then
          local nd = d + road.len
          if dist[road.to] == nil then
            dist[road.to] = nd
            prev[road.to] = here
            open[#open + 1] = road.to
          elseif nd < dist[road.to] then
            dist[road.to] = nd
            prev[road.to] = here
          end
        end
      end
    end
  end
  if dist[to] == nil then return -1, "no way" end
  local path = to
  local at = to
  while at ~= from do
    at = prev[at]
    path = at .. " > " .. path
  end
  return dist[to], path
end

local function run(count, trips)
  local towns, names, seed = build(count)
  local total, unreachable, longest = 0, 0, ""
  local longestLen = 0
  for t = 1, trips do
    seed = lcg(seed)
    local from = names[(seed // 256) % #names + 1]
    seed = lcg(seed)
    local to = names[(seed // 256) % #names + 1]
    if t % 7 == 0 then
      local roads = towns[from].roads
      if #roads > 0 then
        local road = roads[(seed // 65536) % #roads + 1]
        road.closed = not road.closed
      end
    end
    local d, path = route(towns, names, from, to)
    if d < 0 then
      unreachable = unreachable + 1
    else
      total = total + d
      if #path > longestLen then
        longestLen = #path
        longest = path
      end
    end
    if t % 100 == 0 then print(t .. ": " .. from .. " to " .. to .. " = " .. d .. " via " .. path) end
  end
  print(longest)
  return total * 1000 + unreachable
end

local t0 = os.clock()
local r = run(60, 800)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
