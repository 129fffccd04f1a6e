local function lcg(s) return (s * 1103515245 + 12345) % 2147483648 end

local size = 10.0

local function buildMesh(open, cols, rows)
  local polys = {}
  for r = 0, rows - 1 do
    local c = 0
    while c < cols do
      if not open[r + 1][c + 1] then
        c = c + 1
      else
        local start = c
        while c < cols and open[r + 1][c + 1] do c = c + 1 end
        local x0 = start * size
        local x1 = c * size
        local y0 = r * size
        polys[#polys + 1] = {id = #polys, row = r, x0 = x0, x1 = x1, y0 = y0, y1 = y0 + size, cx = (x0 + x1) * 0.5,
                             cy = y0 + size * 0.5, links = {}}
      end
    end
  end
  for _, a in ipairs(polys) do
    for _, b in ipairs(polys) do
      if b.row == a.row + 1 then
        local lo = math.max(a.x0, b.x0)
        local hi = math.min(a.x1, b.x1)
        if hi > lo then
          a.links[#a.links + 1] = {to = b.id, lo = lo, hi = hi, y = a.y1}
          b.links[#b.links + 1] = {to = a.id, lo = lo, hi = hi, y = a.y1}
        end
      end
    end
  end
  return polys
end

local function locate(polys, x, y)
  for _, p in ipairs(polys) do
    if x >= p.x0 and x < p.x1 and y >= p.y0 and y < p.y1 then return p.id end
  end
  return -1
end

local function dist(ax, ay, bx, by)
  local dx = bx - ax
  local dy = by - ay
  return math.sqrt(dx * dx + dy * dy)
end

local function findPath(polys, from, goal)
  local cost = {}
  local parent = {}
  local closed = {}
  for i = 1, #polys do
    cost[i] = -1.0
    parent[i] = -1
    closed[i] = false
  end
  local g = polys[goal + 1]
  cost[from + 1] = 0.0
  local open = {from}
  while #open > 0 do
    local bi = 0
    local bf = 1000000000.0
    for k = 0, #open - 1 do
      local p = polys[open[k + 1] + 1]
      local f = cost[p.id + 1] + dist(p.cx, p.cy, g.cx, g.cy)
      if f < bf then
        bf = f
        bi = k
      end
    end
    local cur = table.remove(open, bi + 1)
    if cur == goal then
      local path = {goal}
      while parent[path[1] + 1] ~= -1 do table.insert(path, 1, parent[path[1] + 1]) end
      return path
    end
    closed[cur + 1] = true
    local p = polys[cur + 1]
    for _, link in ipairs(p.links) do
      if not closed[link.to + 1] then
        local q = polys[link.to + 1]
        local mx = (link.lo + link.hi) * 0.5
        local c = cost[cur + 1] + dist(p.cx, p.cy, mx, link.y) + dist(mx, link.y, q.cx, q.cy)
        if cost[q.id + 1] < 0.0 then
          open[#open + 1] = q.id
          cost[q.id + 1] = c
          parent[q.id + 1] = cur
        elseif c < cost[q.id + 1] then
          cost[q.id + 1] = c
          parent[q.id + 1] = cur
        end
      end
    end
  end
  return {}
end

local function area2(ax, ay, bx, by, cx, cy) return (cx - ax) * (by - ay) - (bx - ax) * (cy - ay) end

local function same(ax, ay, bx, by) return (ax - bx) * (ax - bx) + (ay - by) * (ay - by) < 0.000001 end

local function portals(polys, path, sx, sy, ex, ey)
  local out = {{lx = sx, ly = sy, rx = sx, ry = sy}}
  for i = 1, #path - 1 do
    local a = polys[path[i] + 1]
    local nxt = path[i + 1]
    for _, link in ipairs(a.links) do
      if link.to == nxt then
        if polys[nxt + 1].row > a.row then out[#out + 1] = {lx = link.lo, ly = link.y, rx = link.hi, ry = link.y}
        else out[#out + 1] = {lx = link.hi, ly = link.y, rx = link.lo, ry = link.y} end
      end
    end
  end
  out[#out + 1] = {lx = ex, ly = ey, rx = ex, ry = ey}
  return out
end

local function funnel(ps)
  local first = ps[1]
  local ax, ay = first.lx, first.ly
  local lx, ly = first.lx, first.ly
  local rx, ry = first.rx, first.ry
  local apex, left, right = 0, 0, 0
  local points = {{x = ax, y = ay}}
  local i = 1
  while i < #ps do
    local p = ps[i + 1]
    local skip = false
    if area2(ax, ay, rx, ry, p.rx, p.ry) <= 0.0 then
      if same(ax, ay, rx, ry) or area2(ax, ay, lx, ly, p.rx, p.ry) > 0.0 then
        rx, ry = p.rx, p.ry
        right = i
      else
        ax, ay = lx, ly
        apex = left
        points[#points + 1] = {x = ax, y = ay}
        rx, ry = ax, ay
        right = apex
        i = apex + 1
        skip = true
      end
    end
    if not skip then
      if area2(ax, ay, lx, ly, p.lx, p.ly) >= 0.0 then
        if same(ax, ay, lx, ly) or area2(ax, ay, rx, ry, p.lx, p.ly) < 0.0 then
          lx, ly = p.lx, p.ly
          left = i
        else
          ax, ay = rx, ry
          apex = right
          points[#points + 1] = {x = ax, y = ay}
          lx, ly = ax, ay
          left = apex
          i = apex + 1
          skip = true
        end
      end
    end
    if not skip then i = i + 1 end
  end
  local last = ps[#ps]
  local tail = points[#points]
  if not same(tail.x, tail.y, last.lx, last.ly) then points[#points + 1] = {x = last.lx, y = last.ly} end
  return points
end

local function run(cols, rows, queries)
  local seed = 31337
  local open = {}
  local cells = {}
  for r = 0, rows - 1 do
    local row = {}
    for c = 0, cols - 1 do
      seed = lcg(seed)
      local free = (seed // 65536) % 100 >= 22 or r % 6 == 0
      row[#row + 1] = free
      if free then cells[#cells + 1] = {c = c, r = r} end
    end
    open[#open + 1] = row
  end
  local polys = buildMesh(open, cols, rows)
  local nportals = 0
  for _, p in ipairs(polys) do nportals = nportals + #p.links end
  print("polygons " .. #polys .. " portals " .. nportals // 2)
  local found, lost, corners, total = 0, 0, 0, 0.0
  for q = 0, queries - 1 do
    seed = lcg(seed)
    local a = cells[(seed // 65536) % #cells + 1]
    seed = lcg(seed)
    local b = cells[(seed // 65536) % #cells + 1]
    seed = lcg(seed)
    local sx = a.c * size + 1.0 + (seed // 65536) % 8
    local sy = a.r * size + 1.0 + (seed // 256) % 8
    local ex = b.c * size + 2.5 + (seed // 4096) % 6
    local ey = b.r * size + 2.5 + (seed // 16) % 6
    local from = locate(polys, sx, sy)
    local to = locate(polys, ex, ey)
    local path = findPath(polys, from, to)
    if #path == 0 then
      lost = lost + 1
    else
      local points = funnel(portals(polys, path, sx, sy, ex, ey))
      local len = 0.0
      for k = 1, #points - 1 do len = len + dist(points[k].x, points[k].y, points[k + 1].x, points[k + 1].y) end
      found = found + 1
      corners = corners + #points
      total = total + len
      if q % 40 == 0 then print("query " .. q .. ": " .. #path .. " polygons, " .. #points .. " points, length " .. math.floor(len * 10.0)) end
    end
  end
  print("found " .. found .. " lost " .. lost .. " corners " .. corners .. " total " .. math.floor(total))
  return found * 1000 + corners % 1000
end

local t0 = os.clock()
local r = run(32, 24, 300)
local t1 = os.clock()
print(r)
print(string.format("%.9f", t1 - t0))
