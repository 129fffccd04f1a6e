local function map(w, h)
  local m = {}
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local wall = 0
      if x == 0 or y == 0 or x == w - 1 or y == h - 1 then wall = 1 end
      if (x * 31 + y * 17) % 13 == 0 then wall = 1 end
      m[#m + 1] = wall
    end
  end
  return m
end

local function roll(rng, n)
  rng.seed = (rng.seed * 1103515245 + 12345) % 2147483648
  return (rng.seed // 65536) % n
end

local function sees(m, w, x0, y0, x1, y1)
  local dx = x1 - x0
  local sx = 1
  if dx < 0 then
    dx = 0 - dx
    sx = -1
  end
  local dy = y1 - y0
  local sy = 1
  if dy < 0 then
    dy = 0 - dy
    sy = -1
  end
  local err = dx - dy
  local x, y = x0, y0
  while x ~= x1 or y ~= y1 do
    if m[y * w + x + 1] == 1 then return false end
    local e2 = err * 2
    if e2 > 0 - dy then
      err = err - dy
      x = x + sx
    end
    if e2 < dx then
      err = err + dx
      y = y + sy
    end
  end
  return true
end

local function run(w, h, ticks)
  local m = map(w, h)
  local rng = {seed = 7}
  local dirs = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}
  local guards, thieves = {}, {}
  for i = 0, 29 do
    local x, y = 0, 0
    while m[y * w + x + 1] == 1 do
      x = roll(rng, w)
      y = roll(rng, h)
    end
    if i < 10 then
      guards[#guards + 1] = {x = x, y = y, dir = i % 4, range = 6 + i % 5, seen = 0}
    else
      thieves[#thieves + 1] = {x = x, y = y, caught = 0}
    end
  end
  local looks = 0
  for t = 0, ticks - 1 do
    for _, g in ipairs(guards) do
      local d = dirs[g.dir + 1]
      local nx = g.x + d[1]
      local ny = g.y + d[2]
      if m[ny * w + nx + 1] == 1 then
        g.dir = (g.dir + 1 + roll(rng, 2) * 2) % 4
      else
        g.x = nx
        g.y = ny
      end
    end
    for _, th in ipairs(thieves) do
      local d = dirs[roll(rng, 4) + 1]
      local nx = th.x + d[1]
      local ny = th.y + d[2]
      if m[ny * w + nx + 1] == 0 then
        th.x = nx
        th.y = ny
      end
    end
    for _, g in ipairs(guards) do
      local r2 = g.range * g.range
      for _, th in ipairs(thieves) do
        local dx = th.x - g.x
        local dy = th.y - g.y
        if dx * dx + dy * dy <= r2 then
          looks = looks + 1
          if sees(m, w, g.x, g.y, th.x, th.y) then
            g.seen = g.seen + 1
            th.caught = th.caught + 1
          end
        end
      end
    end
  end
  local sum = looks
  for _, g in ipairs(guards) do sum = sum + g.seen * 1000 end
  for _, th in ipairs(thieves) do sum = sum + th.caught end
  return sum
end
local t0 = os.clock()
local r = run(40, 30, 1300)
local t1 = os.clock()
print(string.format("%d", r))
print(string.format("%.9f", t1 - t0))
