local dirs = {{q = 1, r = 0}, {q = 1, r = -1}, {q = 0, r = -1}, {q = -1, r = 0}, {q = -1, r = 1}, {q = 0, r = 1}}

local function key(q, r) return q .. "," .. r end

local function distance(q1, r1, q2, r2)
  local dq = q1 - q2
  local dr = r1 - r2
  return (math.abs(dq) + math.abs(dr) + math.abs(dq + dr)) // 2
end

local function run(radius, turns)
  local cells = {}
  local order = {}
  local seed = 41
  local q = -radius
  while q <= radius do
    local r = math.max(-radius, -q - radius)
    while r <= math.min(radius, radius - q) do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local roll = (seed // 65536) % 10
      local cost = 1
      if roll >= 6 then cost = 2 end
      if roll == 9 then cost = 99 end
      local k = key(q, r)
      cells[k] = {q = q, r = r, cost = cost, visits = 0}
      order[#order + 1] = k
      r = r + 1
    end
    q = q + 1
  end
  local uq, ur = 0, 0
  local reached, scouted, walked = 0, 0, 0
  for t = 0, turns - 1 do
    local moves = 4 + t % 4
    local best = {}
    local count = 1
    best[key(uq, ur)] = 0
    local frontier = {cells[key(uq, ur)]}
    local far = cells[key(uq, ur)]
    local far_dist = 0
    while #frontier > 0 do
      local nxt = {}
      for _, c in ipairs(frontier) do
        local spent = best[key(c.q, c.r)]
        for _, d in ipairs(dirs) do
          local k = key(c.q + d.q, c.r + d.r)
          local n = cells[k]
          if n then
            local total = spent + n.cost
            if total <= moves and (best[k] == nil or total < best[k]) then
              if best[k] == nil then count = count + 1 end
              best[k] = total
              nxt[#nxt + 1] = n
              local dist = distance(uq, ur, n.q, n.r)
              if dist > far_dist or (dist == far_dist and total < best[key(far.q, far.r)]) then
                far = n
                far_dist = dist
              end
            end
          end
        end
      end
      frontier = nxt
    end
    reached = reached + count
    walked = walked + far_dist
    uq, ur = far.q, far.r
    far.visits = far.visits + 1
    local ring = 2 + t % 3
    local cq = uq + dirs[5].q * ring
    local cr = ur + dirs[5].r * ring
    for side = 1, 6 do
      for step = 1, ring do
        local seen = cells[key(cq, cr)]
        if seen then
          if distance(uq, ur, cq, cr) == ring then scouted = scouted + seen.cost end
        end
        cq = cq + dirs[side].q
        cr = cr + dirs[side].r
      end
    end
  end
  local most = 0
  for _, k in ipairs(order) do
    if cells[k].visits > most then most = cells[k].visits end
  end
  print("at " .. key(uq, ur) .. ", walked " .. walked .. ", most visits " .. most)
  return reached * 1000000 + scouted
end
local t0 = os.clock()
local r = run(14, 450)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
