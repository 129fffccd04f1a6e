local rng = {state = 1}

local function next_int(lo, hi)
  rng.state = (rng.state * 48271) % 2147483647
  return lo + rng.state % (hi - lo + 1)
end

local function overlaps(a, b)
  return a[1] <= b[1] + b[3] and b[1] <= a[1] + a[3] and a[2] <= b[2] + b[4] and b[2] <= a[2] + a[4]
end

local function carve(map, w, x0, y0, x1, y1)
  local y = y0
  while y <= y1 do
    local x = x0
    while x <= x1 do
      map[y * w + x + 1] = 1
      x = x + 1
    end
    y = y + 1
  end
end

local function level(seed, w, h, tries)
  rng.state = seed
  local map = {}
  for i = 1, w * h do map[i] = 0 end
  local rooms = {}
  for t = 1, tries do
    local r = {next_int(1, w - 12), next_int(1, h - 10), next_int(3, 10), next_int(3, 8)}
    local free = true
    for _, other in ipairs(rooms) do
      if overlaps(r, other) then
        free = false
        break
      end
    end
    if free then rooms[#rooms + 1] = r end
  end
  for _, r in ipairs(rooms) do carve(map, w, r[1], r[2], r[1] + r[3] - 1, r[2] + r[4] - 1) end
  local k = 2
  while k <= #rooms do
    local a = rooms[k - 1]
    local b = rooms[k]
    local ax = a[1] + a[3] // 2
    local ay = a[2] + a[4] // 2
    local bx = b[1] + b[3] // 2
    local by = b[2] + b[4] // 2
    if next_int(0, 1) == 0 then
      carve(map, w, math.min(ax, bx), ay, math.max(ax, bx), ay)
      carve(map, w, bx, math.min(ay, by), bx, math.max(ay, by))
    else
      carve(map, w, ax, math.min(ay, by), ax, math.max(ay, by))
      carve(map, w, math.min(ax, bx), by, math.max(ax, bx), by)
    end
    k = k + 1
  end
  local open = 0
  local ends = 0
  local y = 1
  while y < h - 1 do
    local x = 1
    while x < w - 1 do
      local c = y * w + x + 1
      if map[c] == 1 then
        open = open + 1
        local n = map[c - 1] + map[c + 1] + map[c - w] + map[c + w]
        if n == 1 then ends = ends + 1 end
      end
      x = x + 1
    end
    y = y + 1
  end
  return open * 1000 + #rooms * 10 + ends
end

local function run(levels)
  local sum = 0
  for l = 0, levels - 1 do sum = (sum * 7 + level(1000 + l * 7919, 64, 48, 60)) % 1000000007 end
  return sum
end
local t0 = os.clock()
local r = run(100)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
