local W = 60

local function grid(w, doors)
  local g = {}
  local i = 0
  while i < w * w do
    local x = i % w
    local y = i // w
    local cell = 0
    if x % 6 == 5 or y % 6 == 5 then cell = 1 end
    if doors and (x % 6 == 2 or y % 6 == 2) then cell = 0 end
    g[#g + 1] = cell
    i = i + 1
  end
  return g
end

local function fill(g, w, x, y, c)
  if x < 0 or y < 0 or x >= w or y >= w then return 0 end
  local at = y * w + x + 1
  if g[at] ~= 0 then return 0 end
  g[at] = c
  return 1 + fill(g, w, x + 1, y, c) + fill(g, w, x - 1, y, c) + fill(g, w, x, y + 1, c) + fill(g, w, x, y - 1, c)
end

local function rooms(w)
  local g = grid(w, false)
  local colour = 2
  local filled = 0
  local y = 0
  while y < w do
    local x = 0
    while x < w do
      if g[y * w + x + 1] == 0 then
        filled = filled + fill(g, w, x, y, colour) * colour
        colour = colour + 1
      end
      x = x + 1
    end
    y = y + 1
  end
  return filled
end

local function search(g, w, start)
  local dist = {}
  for i = 1, w * w do dist[#dist + 1] = -1 end
  local queue = {start}
  dist[start + 1] = 0
  local head = 0
  local total = 0
  while head < #queue do
    local at = queue[head + 1]
    head = head + 1
    local d = dist[at + 1] + 1
    total = total + d
    local x = at % w
    if x + 1 < w and g[at + 2] == 0 and dist[at + 2] == -1 then
      dist[at + 2] = d
      queue[#queue + 1] = at + 1
    end
    if x > 0 and g[at] == 0 and dist[at] == -1 then
      dist[at] = d
      queue[#queue + 1] = at - 1
    end
    if at + w < w * w and g[at + w + 1] == 0 and dist[at + w + 1] == -1 then
      dist[at + w + 1] = d
      queue[#queue + 1] = at + w
    end
    if at >= w and g[at - w + 1] == 0 and dist[at - w + 1] == -1 then
      dist[at - w + 1] = d
      queue[#queue + 1] = at - w
    end
  end
  return total
end

local function run(w, fills, searches)
  local total = 0
  for i = 0, fills - 1 do total = total + rooms(w) end
  local g = grid(w, true)
  for i = 0, searches - 1 do total = total + search(g, w, (i * 37) % 5 * 6 * w + (i * 11) % 5 * 6) end
  return total
end
local t0 = os.clock()
local r = run(W, 24, 48)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
