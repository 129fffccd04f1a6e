local function build(walls, dist, w, h, goal)
  for i = 0, w * h - 1 do dist[i] = -1 end
  local queue = {goal}
  dist[goal] = 0
  local head = 1
  while head <= #queue do
    local c = queue[head]
    head = head + 1
    local x = c % w
    local d = dist[c] + 1
    if x > 0 and dist[c - 1] == -1 and not walls[c - 1] then
      dist[c - 1] = d
      queue[#queue + 1] = c - 1
    end
    if x < w - 1 and dist[c + 1] == -1 and not walls[c + 1] then
      dist[c + 1] = d
      queue[#queue + 1] = c + 1
    end
    if c >= w and dist[c - w] == -1 and not walls[c - w] then
      dist[c - w] = d
      queue[#queue + 1] = c - w
    end
    if c + w < w * h and dist[c + w] == -1 and not walls[c + w] then
      dist[c + w] = d
      queue[#queue + 1] = c + w
    end
  end
  return head - 1
end

local function step(dist, w, h, c)
  local best = c
  local bd = dist[c]
  if bd <= 0 then return c end
  local x = c % w
  if x > 0 and dist[c - 1] >= 0 and dist[c - 1] < bd then
    best = c - 1
    bd = dist[c - 1]
  end
  if x < w - 1 and dist[c + 1] >= 0 and dist[c + 1] < bd then
    best = c + 1
    bd = dist[c + 1]
  end
  if c >= w and dist[c - w] >= 0 and dist[c - w] < bd then
    best = c - w
    bd = dist[c - w]
  end
  if c + w < w * h and dist[c + w] >= 0 and dist[c + w] < bd then
    best = c + w
  end
  return best
end

local function run(w, h, count, rounds)
  local walls = {}
  local dist = {}
  for i = 0, w * h - 1 do
    local x = i % w
    local y = i // w
    walls[i] = (x % 6 == 3 and y % 7 ~= 2) or (y % 9 == 5 and x % 11 == 4)
    dist[i] = -1
  end
  local units = {}
  for u = 0, count - 1 do
    local c = (u * 97) % (w * h)
    while walls[c] do c = (c + 1) % (w * h) end
    units[u + 1] = c
  end
  local seen = 0
  local arrived = 0
  local goal = w * (h // 2) + w // 2
  for r = 0, rounds - 1 do
    if r % 10 == 0 then
      goal = (goal + 7 * w + 13) % (w * h)
      while walls[goal] do goal = (goal + 1) % (w * h) end
      seen = seen + build(walls, dist, w, h, goal)
    end
    for u = 1, count do
      local c = step(dist, w, h, units[u])
      if c == goal then arrived = arrived + 1 end
      units[u] = c
    end
  end
  local sum = 0
  for u = 1, count do sum = sum + units[u] end
  return seen * 1000 + arrived * 10 + sum % 10
end
local t0 = os.clock()
local r = run(48, 40, 300, 400)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
